#pragma once

#include "SystemFont.h"

#include <algorithm>

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QMargins>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

// The app's shared look: colours, fonts and sizes that every screen reads from here. Sizes are in
// points; colours are opaque unless said otherwise.
namespace Look {

inline QColor grey(int level) { return QColor(level, level, level); }
inline QColor rgb(int red, int green, int blue) { return QColor(red, green, blue); }
// The system font of the phone at a size in points.
inline QFont font(double points) { return systemFont(points); }
inline QFont boldFont(double points) { return boldSystemFont(points); }
// The system font at the largest size from `largest` down to `smallest` points in which every one
// of the texts is at most `width` wide (at `smallest` if none is): where a narrow screen leaves too
// little room, text takes a smaller font rather than being cut.
inline QFont fittingFont(const QStringList &texts, double width, int largest, int smallest)
{
    const auto fits = [&](int points) {
        const QFontMetricsF metrics(font(points));
        return std::all_of(texts.begin(), texts.end(),
                           [&](const QString &text) { return metrics.horizontalAdvance(text) <= width; });
    };
    int size = largest;
    while (size > smallest && !fits(size))
        --size;
    return font(size);
}

// Screens and tables.
inline QColor screenBackground() { return grey(238); }
inline QColor tableBackground() { return grey(238); }
inline QColor tableSeparator() { return grey(222); }
inline QColor selectedCellBackground() { return grey(234); }
inline const QMargins zeroInsets() { return QMargins(0, 0, 0, 0); }
constexpr double tableBottomInset = 10;
// A table footer of no height: no separator lines under the last row.
inline QWidget *emptyFooterView()
{
    auto *footer = new QWidget();
    footer->resize(0, 0);
    return footer;
}
constexpr double sectionFooterHeight = 0.001;

// The usual text grey of titles and labels.
inline QColor textGrey() { return grey(51); }

// The navigation bar: opaque, filled with grey 231; title and button titles in grey 51.
inline QColor navigationBarBackground() { return grey(231); }
constexpr int navigationBarHeight = 64;
inline QColor navigationBarTitleColor() { return grey(51); }
inline QFont navigationBarTitleFont() { return systemFont(20); }
inline QColor navigationBarButtonTitleColor() { return grey(51); }
inline QFont navigationBarButtonFont() { return systemFont(15); }
// The bar-button builders: a 64 x 44 left button, a 44 x 44 right button, an 18 x 18 image.
constexpr QSize leftBarButtonSize(64, 44);
constexpr QSize rightBarButtonSize(44, 44);
constexpr QSize barButtonImageSize(18, 18);
inline const QString backImageName() { return QStringLiteral("icon_back"); }

// The app's two accent colours: orange for actions, blue for payment and amounts.
inline QColor accentOrange() { return rgb(244, 185, 45); }
inline QColor accentBlue() { return rgb(34, 124, 186); }

// Buttons of the shared look (QZHighlightButton): corner radius 3.
constexpr double buttonCornerRadius = 3;
inline QColor buttonTitleColor() { return QColor(255, 255, 255); }
inline QColor secondaryButtonBackground() { return grey(190); }

// The confirmation prompt: message in the system font 18, within 0.8 of the screen width.
constexpr double promptWidthFraction = 0.8;
constexpr double promptMessageFontSize = 18;
constexpr double promptTopArea = 85;     // above the message: the title and the close control
constexpr double promptBottomArea = 74;  // below the message: the buttons
inline QColor promptMessageColor() { return grey(102); }

} // namespace Look
