#pragma once

#include "Images.h"

#include <QString>

// Stretchable images made from the app's named images.
class UIImageQW {
public:
    UIImageQW() = delete;
    // Stretching from the middle: resizedImage(name, 0.5, 0.5).
    static StretchableImage resizedImage(const QString &name);
    // The left cap is the image's width times xPos, the top cap its height times yPos, each cut to
    // a whole point; only the column and row after the caps stretch.
    static StretchableImage resizedImage(const QString &name, double xPos, double yPos);
};
