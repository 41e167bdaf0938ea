/*
 * Makes stretchable images whose caps are fractions of a named image's size.
 */
#include "UIImageQW.h"

#include <cmath>

StretchableImage UIImageQW::resizedImage(const QString &name) { return resizedImage(name, 0.5, 0.5); }

StretchableImage UIImageQW::resizedImage(const QString &name, double xPos, double yPos)
{
    const QPixmap image = imageNamed(name);
    if (image.isNull())
        return {};
    const QSizeF size = imageSize(image);
    // For example, a 15 by 9 image at 0.5 gives caps of 7 and 4.
    return StretchableImage(image, std::trunc(size.width() * xPos), std::trunc(size.height() * yPos));
}
