/*
 * Keeps the process-wide simulated screen in a static optional that is filled on first use. main()
 * parses OUXUN_SCREEN through fromText and falls back to the default with a warning. pixelSize
 * multiplies points by scale, and sizeClassForPixels matches that result against exactly four
 * pixel sizes.
 */
#include "PhoneScreen.h"

#include <QRegularExpression>
#include <QtGlobal>
#include <cmath>

namespace {
std::optional<PhoneScreen> &mainScreen()
{
    static std::optional<PhoneScreen> screen;
    return screen;
}
} // namespace

void PhoneScreen::prepareProcess()
{
    // Acts only on the offscreen platform and only when no scale factor is set yet; calling main()
    // here fixes the main screen from the environment.
    if (!qgetenv("QT_QPA_PLATFORM").startsWith("offscreen") || qEnvironmentVariableIsSet("QT_SCALE_FACTOR"))
        return;
    const double scale = main().scale();
    // A scale of 1 needs no factor; the default 2 sets QT_SCALE_FACTOR to "2".
    if (scale > 0 && scale != 1.0)
        qputenv("QT_SCALE_FACTOR", QByteArray::number(scale));
}

const PhoneScreen &PhoneScreen::main()
{
    auto &screen = mainScreen();
    if (!screen) {
        const QString text = QString::fromUtf8(qgetenv("OUXUN_SCREEN")).trimmed();
        if (!text.isEmpty())
            screen = fromText(text);
        // This also covers an unset or blank variable, which gives the default without a warning.
        if (!screen) {
            if (!text.isEmpty())
                qWarning("OUXUN_SCREEN \"%s\" is not <width>x<height>@<scale>; using 375x667@2", qPrintable(text));
            screen = PhoneScreen();
        }
    }
    return *screen;
}

void PhoneScreen::setMain(const PhoneScreen &screen) { mainScreen() = screen; }

std::optional<PhoneScreen> PhoneScreen::fromText(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d{2,4})\\s*[xX]\\s*(\\d{2,4})\\s*(?:@\\s*(\\d(?:\\.\\d+)?))?\\s*$"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const int w = m.captured(1).toInt();
    const int h = m.captured(2).toInt();
    // "375x667" has no scale capture and gets 1.0; "414 x 736 @ 3" gets 3.
    const double scale = m.captured(3).isEmpty() ? 1.0 : m.captured(3).toDouble();
    // A phone screen: not smaller than the smallest phone, not absurdly large, scale 1 to 4.
    if (w < 200 || h < 300 || w > 2000 || h > 3000 || scale < 1.0 || scale > 4.0)
        return std::nullopt;
    return PhoneScreen(QSize(w, h), scale);
}

QSize PhoneScreen::pixelSize() const
{
    // Rounded to the nearest pixel: 375x667@2 gives 750 x 1334, and 414x736@3 gives 1242 x 2208.
    return QSize(int(std::lround(size_.width() * scale_)), int(std::lround(size_.height() * scale_)));
}

QString PhoneScreen::text() const
{
    // A whole scale prints without decimals, so the default gives "375x667@2", which fromText
    // reads back.
    return QStringLiteral("%1x%2@%3").arg(size_.width()).arg(size_.height()).arg(scale_);
}

ScreenSizeClass PhoneScreen::sizeClassForPixels(QSize pixels)
{
    // Only exact sizes match: 375x667@3 is 1125 x 2001 and gets None.
    if (pixels == QSize(640, 960))
        return ScreenSizeClass::Pixels640x960;
    if (pixels == QSize(640, 1136))
        return ScreenSizeClass::Pixels640x1136;
    if (pixels == QSize(750, 1334))
        return ScreenSizeClass::Pixels750x1334;
    if (pixels == QSize(1242, 2208))
        return ScreenSizeClass::Pixels1242x2208;
    return ScreenSizeClass::None;
}
