#include "SystemFont.h"

#include <QFontDatabase>
#include <QStringList>
#include <cmath>

namespace {
QStringList families()
{
    static const QStringList list = [] {
        QStringList found;
        const QStringList installed = QFontDatabase::families();
        for (const char *name : {"WenQuanYi Micro Hei", "Noto Sans CJK SC", "DejaVu Sans"}) {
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
