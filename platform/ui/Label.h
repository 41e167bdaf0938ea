#pragma once

#include <QLabel>

// A label as the phone's: its text is shown as it is, never read as markup (a screen that styles
// part of a text sets rich text on purpose and escapes what it puts in). One line unless it wraps:
// a line break or tab shows as a blank, and a text too long for the width ends in "…" instead of
// being cut mid-character. A label that wraps breaks a word too long for a line, and when its lines
// do not fit its height the last one shown ends in "…". text() keeps the whole text.
class Label : public QLabel {
    Q_OBJECT
public:
    explicit Label(QWidget *parent = nullptr);
    explicit Label(const QString &text, QWidget *parent = nullptr);
    // What the label draws: its text, or the most of it that fits followed by "…"; the lines of a
    // wrapping label joined by line feeds.
    QString shownText() const;

    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    bool drawsItself() const;
    QRect textRect() const;

    // The shown text as last worked out, for the text and size it was worked out for (a new font
    // forgets it): a label in a list is painted far more often than its text or size change.
    mutable QString shownFor_;
    mutable QSize shownSize_{-1, -1};
    mutable bool shownWrapped_ = false;
    mutable QString shown_;
};
