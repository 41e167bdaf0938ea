/*
 * Fills a pixmap with one colour, rounding each side up to whole pixels and never below 1, so 0.2
 * × 0 gives 1 × 1.
 */
#include "QWImageTool.h"

#include <cmath>

QPixmap QWImageTool::imageWithColor(const QColor &color, const QSizeF &size)
{
    const QSize pixels(std::max(1, int(std::ceil(size.width()))), std::max(1, int(std::ceil(size.height()))));
    QPixmap image(pixels);
    image.fill(color);
    return image;
}
