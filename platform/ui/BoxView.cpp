/*
 * Paints a rounded rectangle with an optional fill and a border stroked inside its edges. Each
 * setter stores its value and schedules a repaint that reads all three properties.
 */
#include "BoxView.h"

#include <QPainter>
#include <QPainterPath>

BoxView::BoxView(QWidget *parent) : QWidget(parent) {}

void BoxView::setFillColor(const QColor &color)
{
    fill_ = color;
    update();
}

void BoxView::setBorder(double width, const QColor &color)
{
    borderWidth_ = width;
    borderColor_ = color;
    update();
}

void BoxView::setCornerRadius(double radius)
{
    cornerRadius_ = radius;
    update();
}

void BoxView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    QPainterPath shape;
    shape.addRoundedRect(bounds, cornerRadius_, cornerRadius_);
    if (fill_.alpha() > 0)
        p.fillPath(shape, fill_);
    if (borderWidth_ > 0 && borderColor_.alpha() > 0) {
        // The border lies inside the bounds, as the phone draws a layer's border.
        const double inset = borderWidth_ / 2;
        QPainterPath line;
        // A stroke is centred on its path, so insetting by half the width keeps it inside the
        // bounds. Shrinking the radius by the same amount keeps the line on the outer curve: width
        // 2 and radius 8 give inset 1 and radius 7, clamped at zero.
        const double radius = std::max(0.0, cornerRadius_ - inset);
        line.addRoundedRect(bounds.adjusted(inset, inset, -inset, -inset), radius, radius);
        p.setPen(QPen(borderColor_, borderWidth_));
        p.setBrush(Qt::NoBrush);
        p.drawPath(line);
    }
}
