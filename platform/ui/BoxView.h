#pragma once

#include <QColor>
#include <QWidget>

// A plain view with the phone layer's look properties: a fill colour, a border of a width and a
// colour, and rounded corners that clip what it draws. Children are not clipped.
class BoxView : public QWidget {
    Q_OBJECT
public:
    explicit BoxView(QWidget *parent = nullptr);

    void setFillColor(const QColor &color);
    QColor fillColor() const { return fill_; }
    void setBorder(double width, const QColor &color);
    double borderWidth() const { return borderWidth_; }
    QColor borderColor() const { return borderColor_; }
    void setCornerRadius(double radius);
    double cornerRadius() const { return cornerRadius_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor fill_ = Qt::transparent;
    QColor borderColor_ = Qt::transparent;
    double borderWidth_ = 0;
    double cornerRadius_ = 0;
};
