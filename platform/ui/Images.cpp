/*
 * Loads the app's named images from resources and draws images stretched by fixed caps.
 * imageWithContentsOfName takes the first existing file among an SVG, a "@2x" PNG and a plain PNG,
 * and tags the pixmap with its device pixel ratio. imageNamed keeps those results per name and
 * screen scale. imageSize turns a pixmap into points, and StretchableImage draws a pixmap as up to
 * nine cells whose edges keep their size.
 */
#include "Images.h"

#include "PhoneScreen.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>
#include <cmath>

QPixmap imageWithContentsOfName(const QString &name)
{
    const double scale = PhoneScreen::main().scale();
    QPixmap image;
    const QString base = QStringLiteral(":/images/") + name;
    // The first file that exists is the one used: an SVG that exists but does not render gives a
    // null pixmap, and the PNGs are not tried.
    if (QFile::exists(base + QStringLiteral(".svg"))) {
        QSvgRenderer renderer(base + QStringLiteral(".svg"));
        const QSize points = renderer.defaultSize();
        if (renderer.isValid() && !points.isEmpty()) {
            // The SVG is rendered at its size in points times the screen scale and tagged with
            // that scale. A 24×24 SVG at scale 3 becomes 72×72 pixels that still measure 24
            // points.
            image = QPixmap(QSize(int(std::lround(points.width() * scale)), int(std::lround(points.height() * scale))));
            image.fill(Qt::transparent);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            renderer.render(&p);
            p.end();
            image.setDevicePixelRatio(scale);
        }
    } else if (QFile::exists(base + QStringLiteral("@2x.png"))) {
        image.load(base + QStringLiteral("@2x.png"));
        // A "@2x" file is tagged 2 whatever the screen scale, and a plain PNG keeps ratio 1.
        image.setDevicePixelRatio(2.0);
    } else if (QFile::exists(base + QStringLiteral(".png"))) {
        image.load(base + QStringLiteral(".png"));
    }
    return image;
}

QPixmap imageNamed(const QString &name)
{
    // Function-local and never emptied: every image found stays for the whole run.
    static QHash<QString, QPixmap> cache;
    // The scale is part of the key, so a different screen scale renders the image again rather
    // than reusing a pixmap of the wrong density.
    const QString key = name + QLatin1Char('@') + QString::number(PhoneScreen::main().scale());
    if (const auto it = cache.constFind(key); it != cache.cend())
        return *it;
    const QPixmap image = imageWithContentsOfName(name);
    // Null results are not stored, so a later call looks for the files again.
    if (!image.isNull())
        cache.insert(key, image);
    return image;
}

QSizeF imageSize(const QPixmap &image)
{
    if (image.isNull())
        return {};
    // Points are pixels divided by the ratio: 72 pixels at ratio 3 are 24 points.
    return QSizeF(image.size()) / image.devicePixelRatio();
}

StretchableImage::StretchableImage(const QPixmap &image, double leftCap, double topCap)
    : image_(image), leftCap_(leftCap), topCap_(topCap), stretches_(true)
{
}

void StretchableImage::draw(QPainter *painter, const QRectF &target) const
{
    if (image_.isNull() || target.isEmpty())
        return;
    const double dpr = image_.devicePixelRatio();
    const QSizeF size = imageSize(image_);
    if (!stretches_) {
        painter->drawPixmap(target, image_, QRectF(QPointF(0, 0), QSizeF(image_.size())));
        return;
    }
    // Columns and rows in points: the left cap, the one stretching point, and what is left (right cap).
    const double stretchW = (size.width() > leftCap_) ? 1.0 : 0.0;
    const double stretchH = (size.height() > topCap_) ? 1.0 : 0.0;
    const double srcX[4] = {0, leftCap_, leftCap_ + stretchW, size.width()};
    const double srcY[4] = {0, topCap_, topCap_ + stretchH, size.height()};
    const double rightCap = srcX[3] - srcX[2];
    const double bottomCap = srcY[3] - srcY[2];
    // Caps never overlap: on a target smaller than both caps they shrink in proportion.
    const double capScaleX = std::min(1.0, target.width() / std::max(1e-9, leftCap_ + rightCap));
    const double capScaleY = std::min(1.0, target.height() / std::max(1e-9, topCap_ + bottomCap));
    const double dstX[4] = {target.left(), target.left() + leftCap_ * capScaleX,
                            target.right() - rightCap * capScaleX, target.right()};
    const double dstY[4] = {target.top(), target.top() + topCap_ * capScaleY,
                            target.bottom() - bottomCap * capScaleY, target.bottom()};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            // Source cells are in pixels, hence the ratio; destination cells stay in points.
            const QRectF src(srcX[col] * dpr, srcY[row] * dpr, (srcX[col + 1] - srcX[col]) * dpr,
                             (srcY[row + 1] - srcY[row]) * dpr);
            const QRectF dst(dstX[col], dstY[row], dstX[col + 1] - dstX[col], dstY[row + 1] - dstY[row]);
            // Empty cells, such as a zero cap or a squeezed middle, are skipped.
            if (src.width() <= 0 || src.height() <= 0 || dst.width() <= 0 || dst.height() <= 0)
                continue;
            painter->drawPixmap(dst, image_, src);
        }
    }
}
