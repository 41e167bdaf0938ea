#pragma once

#include <QLabel>

// A one-line label that ends a text too long for its width with "…", as the phone's labels do,
// instead of cutting it mid-character. text() keeps the whole text.
class Label : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
    // What the label draws: its text, or the most of it that fits followed by "…".
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // The shown text as last worked out, for the text and width it was worked out for (a new font
    // forgets it): a label in a list is painted far more often than its text or size change.
    mutable QString shownFor_;
    mutable int shownWidth_ = -1;
    mutable QString shown_;
};
