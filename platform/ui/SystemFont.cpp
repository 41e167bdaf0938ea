#include "SystemFont.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QStringList>
#include <cmath>

namespace {
constexpr int kWrappedTextFlags = Qt::AlignLeft | Qt::TextWordWrap;

QStringList families()
{
    static const QStringList list = [] {
        QStringList found;
        const QStringList installed = QFontDatabase::families();
        // Emoji last: a character the text fonts lack (👍 ✅ 🚕 in a message) is drawn from it,
        // in colour, as on the phone, instead of as a box.
        for (const char *name : {"WenQuanYi Micro Hei", "Noto Sans CJK SC", "DejaVu Sans", "Noto Color Emoji"}) {
            if (installed.contains(QLatin1String(name)))
                found << QLatin1String(name);
        }
        return found;
    }();
    return list;
}
} // namespace

QFont systemFont(double points)
{
    QFont font;
    if (!families().isEmpty())
        font.setFamilies(families());
    font.setPixelSize(std::max(1, int(std::lround(points))));
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QFont boldSystemFont(double points)
{
    QFont font = systemFont(points);
    font.setBold(true);
    return font;
}

QRectF wrappedTextRect(const QFont &font, const QString &text, double width)
{
    // A large finite height stands for no limit.
    return QFontMetricsF(font).boundingRect(QRectF(0, 0, width, 1e7), kWrappedTextFlags | Qt::AlignTop, text);
}

void drawWrappedText(QPainter *painter, const QRectF &rect, Qt::Alignment verticalAlignment, const QString &text)
{
    painter->drawText(rect, kWrappedTextFlags | int(verticalAlignment & Qt::AlignVertical_Mask), text);
}
