#pragma once

#include "Images.h"

#include <QAbstractButton>
#include <QColor>
#include <QHash>
#include <QMarginsF>
#include <QPixmap>

// The phone's button: a title, an image and a background image for each state (normal,
// highlighted while pressed, disabled, selected), falling back to the normal one; a background
// colour, rounded corners and a border. Subclasses place the image and the title by overriding the
// two rect operations. It never takes the keyboard focus, so a tap leaves a text field editing.
class Button : public QAbstractButton {
    Q_OBJECT
public:
    enum State { Normal = 0, Highlighted = 1, Disabled = 2, Selected = 4 };
    enum class ContentAlignment { Center, Left, Right };

    explicit Button(QWidget *parent = nullptr);

    void setTitle(const QString &title, State state = Normal);
    QString titleForState(State state) const;
    void setTitleColor(const QColor &color, State state = Normal);
    QColor titleColorForState(State state) const;
    void setImage(const QPixmap &image, State state = Normal);
    QPixmap imageForState(State state) const;
    void setBackgroundImage(const StretchableImage &image, State state = Normal);
    StretchableImage backgroundImageForState(State state) const;

    void setFont(const QFont &font);
    void setBackgroundColor(const QColor &color);
    QColor backgroundColor() const { return backgroundColor_; }
    void setCornerRadius(double radius);
    double cornerRadius() const { return cornerRadius_; }
    void setClipsToBounds(bool clips);
    void setBorder(double width, const QColor &color);
    void setContentHorizontalAlignment(ContentAlignment alignment);
    void setTitleAlignment(Qt::Alignment alignment);
    // Room kept free around the image and the title.
    void setContentEdgeInsets(const QMarginsF &insets);
    QMarginsF contentEdgeInsets() const { return contentInsets_; }
    // 1: one line, elided at the end (the default); 0: as many lines as the title needs, wrapped
    // at word boundaries and left-aligned.
    void setNumberOfLines(int lines);
    int numberOfLines() const { return numberOfLines_; }

    // The phone's selected flag (set by the screen; a tap does not toggle it).
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    // Whether a press shows the highlighted look.
    void setHighlightEnabled(bool enabled);
    bool isHighlighted() const { return highlightEnabled_ && isDown(); }

    // The state the button draws: highlighted, disabled or selected, else normal.
    State currentState() const;
    QString currentTitle() const { return titleForState(currentState()); }

    QSize sizeHint() const override;

protected:
    // Where the image and the title go inside the content rect (the whole button).
    virtual QRectF imageRectForContentRect(const QRectF &content) const;
    virtual QRectF titleRectForContentRect(const QRectF &content) const;

    void paintEvent(QPaintEvent *event) override;
    // A finger that moved more than a few points is dragging: the button lets go of it.
    bool hitButton(const QPoint &pos) const override;

private:
    template <typename T>
    T forState(const QHash<int, T> &map, State state) const;

    QHash<int, QString> titles_;
    QHash<int, QColor> titleColors_;
    QHash<int, QPixmap> images_;
    QHash<int, StretchableImage> backgrounds_;
    QColor backgroundColor_ = Qt::transparent;
    QColor borderColor_ = Qt::transparent;
    double borderWidth_ = 0;
    double cornerRadius_ = 0;
    bool clipsToBounds_ = false;
    bool selected_ = false;
    bool highlightEnabled_ = true;
    ContentAlignment alignment_ = ContentAlignment::Center;
    Qt::Alignment titleAlignment_ = Qt::AlignCenter;
    QMarginsF contentInsets_;
    int numberOfLines_ = 1;
};
