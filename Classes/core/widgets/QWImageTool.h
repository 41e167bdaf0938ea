#pragma once

#include <QColor>
#include <QPixmap>
#include <QSizeF>

// Solid-colour images.
class QWImageTool {
public:
    QWImageTool() = delete;
    // An image of that size (points, at scale 1) filled entirely with the colour.
    static QPixmap imageWithColor(const QColor &color, const QSizeF &size);
};
