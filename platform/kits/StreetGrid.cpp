/*
 * Maps map-point coordinates onto numbered grid lines and works out each line's class, spacing,
 * driving speed and name from its index alone, so the grid keeps no state. A coordinate becomes an
 * index through lineIndexAt. classOfLine picks a class by which multiple the index is. spacing and
 * speed turn a class into numbers. name hashes the index into a word and adds a suffix for the
 * class and direction.
 */
#include "StreetGrid.h"

#include <cmath>

// Floor rather than truncation, so a negative coordinate falls to the lower line: 2500 gives 2,
// and -1 gives -1.
qint64 StreetGrid::lineIndexAt(double mapCoordinate) { return qint64(std::floor(mapCoordinate / kLaneSpacing)); }

StreetGrid::Class StreetGrid::classOfLine(qint64 index)
{
    // Tested from the widest class down, because a multiple of 64 is also a multiple of 16 and of
    // 4; negative multiples also leave remainder 0.
    if (index % 64 == 0)
        return Expressway;
    if (index % 16 == 0)
        return Avenue;
    if (index % 4 == 0)
        return Street;
    return Lane;
}

// Each class is four times as sparse as the one below it: Lane 1024, Street 4096, Avenue 16384,
// Expressway 65536 map points.
double StreetGrid::spacing(Class c) { return kLaneSpacing * std::pow(4.0, int(c)); }

double StreetGrid::speed(Class c)
{
    switch (c) {
    case Expressway:
        // Kilometres an hour divided by 3.6 give metres a second, so 70 becomes about 19.4.
        return 70.0 / 3.6;
    case Avenue:
        return 50.0 / 3.6;
    case Street:
        return 35.0 / 3.6;
    case Lane:
        break;
    }
    return 20.0 / 3.6;
}

QString StreetGrid::name(bool northSouth, qint64 index)
{
    static const char16_t *const kWords[] = {
        u"建国", u"和平", u"光华", u"安定", u"东风", u"新华", u"永安", u"长青", u"朝阳", u"幸福",
        u"团结", u"胜利", u"育才", u"文化", u"丰收", u"青年", u"工人", u"中山", u"解放", u"人民",
        u"民主", u"友谊", u"振兴", u"富强", u"春晖", u"明德", u"广安", u"太平", u"兴隆", u"景山",
        u"白石", u"金台", u"柳荫", u"枫林", u"松榆", u"梅园", u"桃源", u"银杏", u"翠微", u"清河",
        u"双井", u"望京", u"安华", u"和顺", u"锦绣", u"华威", u"百子", u"北辰", u"南苑", u"西坝",
        u"学院", u"农光", u"劲松", u"红庙", u"延静", u"向阳", u"知春", u"大成", u"永定", u"玉泉",
        u"天宁", u"万泉", u"三里", u"龙潭"};
    constexpr int kCount = int(sizeof(kWords) / sizeof(kWords[0]));
    // Neighbouring lines get far-apart words; the two directions are mixed differently.
    quint64 h = quint64(index) * (northSouth ? 0x9E3779B97F4A7C15ull : 0xC2B2AE3D27D4EB4Full);
    h ^= h >> 29;
    // The hash taken modulo the 64-entry table gives every index a word, negative indexes
    // included, since the cast to unsigned wraps them.
    const QString word = QString::fromUtf16(kWords[h % kCount]);
    switch (classOfLine(index)) {
    case Expressway:
        return word + QStringLiteral("快速路");
    case Avenue:
        return word + (northSouth ? QStringLiteral("大道") : QStringLiteral("大街"));
    case Street:
        return word + (northSouth ? QStringLiteral("路") : QStringLiteral("街"));
    case Lane:
        break;
    }
    return word + (northSouth ? QStringLiteral("巷") : QStringLiteral("胡同"));
}
