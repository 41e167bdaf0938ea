#pragma once

#include <QSize>
#include <QString>
#include <optional>

// The four display modes, in pixels, by which screens choose images and offsets. A screen of any
// other pixel size belongs to none of them.
enum class ScreenSizeClass { None, Pixels640x960, Pixels640x1136, Pixels750x1334, Pixels1242x2208 };

// The simulated phone screen. Screens lay out in points; one point is one device-independent pixel
// of Qt, so a 375 x 667 point screen is a 375 x 667 widget. The scale says how many physical pixels
// a point has on the phone: screenshots render at that scale, and the display mode (the pixel size
// that the screen-size classes test) is the point size times the scale.
//
// The size comes from OUXUN_SCREEN, "<width>x<height>@<scale>" (default "375x667@2"); without
// "@<scale>" the scale is 1. A text that does not parse falls back to the default with a warning.
class PhoneScreen {
public:
    PhoneScreen() = default;
    PhoneScreen(QSize points, double scale) : size_(points), scale_(scale) {}

    // The screen windows are made with: OUXUN_SCREEN as read on first use, unless set since.
    static const PhoneScreen &main();
    // Replaces it (tests; the app reads the environment). Windows made later use the new one.
    static void setMain(const PhoneScreen &screen);
    static std::optional<PhoneScreen> fromText(const QString &text);
    // Call in main() before the application object exists. Headless (the offscreen platform), the
    // platform's screen takes the phone's scale, so that what draws its own device pixels (the
    // web engine's pages) is as sharp in the screen's pictures as the widgets drawn beside it. A
    // scale factor set in the environment is left as it is; a desktop keeps its own.
    static void prepareProcess();

    QSize size() const { return size_; }
    int width() const { return size_.width(); }
    int height() const { return size_.height(); }
    double scale() const { return scale_; }
    // The current display mode in pixels.
    QSize pixelSize() const;
    QString text() const;

    ScreenSizeClass sizeClass() const { return sizeClassForPixels(pixelSize()); }
    static ScreenSizeClass sizeClassForPixels(QSize pixels);

    bool operator==(const PhoneScreen &o) const { return size_ == o.size_ && scale_ == o.scale_; }

private:
    QSize size_{375, 667};
    double scale_ = 2.0;
};
