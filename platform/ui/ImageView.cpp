/*
 * Shows a pixmap through QLabel, either stretched to the whole contents rect or scaled to fit with
 * its proportions kept and centred. For the fitting mode, paintEvent draws a cached copy scaled
 * once per image and size.
 */
#include "ImageView.h"

#include <QPainter>

// Makes QLabel's own painting stretch the image, which is what ScaleToFill relies on.
ImageView::ImageView(QWidget *parent) : QLabel(parent) { setScaledContents(true); }

void ImageView::setContentMode(ContentMode mode)
{
    mode_ = mode;
    update();
}

QRectF ImageView::imageRect() const
{
    const QPixmap image = pixmap();
    if (image.isNull())
        return {};
    const QRectF box = contentsRect();
    if (mode_ == ContentMode::ScaleToFill)
        return box;
    QSizeF fitted = image.deviceIndependentSize();
    fitted.scale(box.size(), Qt::KeepAspectRatio);
    return QRectF(box.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
}

void ImageView::paintEvent(QPaintEvent *event)
{
    if (mode_ == ContentMode::ScaleToFill || pixmap().isNull()) {
        QLabel::paintEvent(event);
        return;
    }
    const QRectF target = imageRect();
    const qreal ratio = devicePixelRatioF();
    // The copy is scaled to device pixels and tagged with the ratio, so it lands exactly on the
    // target size in points.
    const QSize pixels = (target.size() * ratio).toSize();
    const QPixmap image = pixmap();
    // It is rescaled only when there is no copy, the image changed (a new cacheKey) or the pixel
    // size changed.
    if (scaled_.isNull() || scaledFrom_ != image.cacheKey() || scaled_.size() != pixels) {
        scaled_ = image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        scaled_.setDevicePixelRatio(ratio);
        scaledFrom_ = image.cacheKey();
    }
    QPainter painter(this);
    drawFrame(&painter);
    painter.drawPixmap(target.topLeft(), scaled_);
}
