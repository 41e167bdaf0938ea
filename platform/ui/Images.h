#pragma once

#include <QMarginsF>
#include <QPixmap>
#include <QRectF>
#include <QString>

class QPainter;

// The app's images, named as the app refers to them ("icon_back"), from the resources under
// ":/images/": "<name>@2x.png", "<name>.png" or "<name>.svg". A pixmap's device pixel ratio is the
// screen's scale, so its size in points is size() / devicePixelRatio(). Null when there is none.
QPixmap imageNamed(const QString &name);
// The same image, not kept: for a large image shown once for a while, such as the full-screen
// launch image, which would otherwise stay in memory for the whole run.
QPixmap imageWithContentsOfName(const QString &name);
// Its size in points (empty for a missing image).
QSizeF imageSize(const QPixmap &image);

// An image that stretches to any size: the caps at its edges keep their size, and only the one
// point wide column after the left cap and the one point high row after the top cap stretch.
class StretchableImage {
public:
    StretchableImage() = default;
    StretchableImage(const QPixmap &image, double leftCap, double topCap);
    // A plain image that is drawn scaled to the target.
    explicit StretchableImage(const QPixmap &image) : image_(image), stretches_(false) {}

    bool isNull() const { return image_.isNull(); }
    const QPixmap &image() const { return image_; }
    double leftCapWidth() const { return leftCap_; }
    double topCapHeight() const { return topCap_; }
    void draw(QPainter *painter, const QRectF &target) const;

private:
    QPixmap image_;
    double leftCap_ = 0;
    double topCap_ = 0;
    bool stretches_ = false;
};
