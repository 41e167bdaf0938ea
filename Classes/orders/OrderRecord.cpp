/*
 * Reads order records parsed from API replies and turns their loosely typed values into texts,
 * integers, coordinates and fen amounts. Every reader goes through the value's described text and
 * Public::checkEmptyWithString, so an empty value takes the reader's fallback, and numbers are
 * parsed from that text rather than from the stored variant type. Money is handled as whole fen:
 * fenFromText parses decimal text by hand and yuanText prints it back.
 */
#include "OrderRecord.h"

#include "Public.h"
#include "ValueText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <cstdlib>

OrderRecord OrderRecord::fromReply(const QByteArray &reply, bool *ok)
{
    const QJsonDocument document = QJsonDocument::fromJson(reply);
    if (ok)
        *ok = document.isObject();
    // A reply that is not an object gives an empty record, for which isNull() is true.
    return document.isObject() ? OrderRecord(document.object().toVariantMap()) : OrderRecord();
}

QList<OrderRecord> OrderRecord::listFromReply(const QByteArray &reply, bool *ok)
{
    const QJsonDocument document = QJsonDocument::fromJson(reply);
    if (ok)
        *ok = document.isArray();
    QList<OrderRecord> orders;
    const QJsonArray array = document.array();
    for (const QJsonValue &value : array) {
        if (value.isObject())
            orders.append(OrderRecord(value.toObject().toVariantMap()));
    }
    return orders;
}

bool OrderRecord::isEmpty(const QString &key) const
{
    return Public::checkEmptyWithString(ValueText::describe(record_, key));
}

QString OrderRecord::text(const QString &key, const QString &fallback) const
{
    const QString value = ValueText::describe(record_, key);
    return Public::checkEmptyWithString(value) ? fallback : value;
}

int OrderRecord::intValue(const QString &key, int fallback) const
{
    return isEmpty(key) ? fallback : ValueText::intValue(ValueText::describe(record_, key));
}

qint64 OrderRecord::integerValue(const QString &key, qint64 fallback) const
{
    return isEmpty(key) ? fallback : ValueText::integerValue(ValueText::describe(record_, key));
}

qint64 OrderRecord::id() const
{
    // Falls back to order_id only when id reads as empty.
    return isEmpty(QStringLiteral("id")) ? integerValue(QStringLiteral("order_id")) : integerValue(QStringLiteral("id"));
}

QString OrderRecord::idText() const
{
    return isEmpty(QStringLiteral("id")) ? text(QStringLiteral("order_id")) : text(QStringLiteral("id"));
}

bool OrderRecord::driverMayRatePassenger() const
{
    const int s = state();
    // An empty ycer_score reads as 0, so a finished order without one may be rated.
    return (s == Finished || s == RatedByPassenger) && intValue(QStringLiteral("ycer_score")) < 1;
}

namespace {
QGeoCoordinate fromMillionths(qint64 latitude, qint64 longitude)
{
    return QGeoCoordinate(latitude / 1000000.0, longitude / 1000000.0);
}
} // namespace

QGeoCoordinate OrderRecord::pickup() const
{
    return fromMillionths(integerValue(QStringLiteral("start_lat")), integerValue(QStringLiteral("start_lng")));
}

QGeoCoordinate OrderRecord::destination() const
{
    return fromMillionths(integerValue(QStringLiteral("end_lat")), integerValue(QStringLiteral("end_lng")));
}

bool OrderRecord::hasPickup() const
{
    // Both keys must be present, and a pair of zeros counts as no pickup; a single zero is
    // accepted.
    return !isEmpty(QStringLiteral("start_lat")) && !isEmpty(QStringLiteral("start_lng"))
        && (integerValue(QStringLiteral("start_lat")) != 0 || integerValue(QStringLiteral("start_lng")) != 0);
}

// Both values must read as 1 or more, so a negative latitude or longitude also counts as no
// destination.
bool OrderRecord::hasDestination() const
{
    // Read as numbers: a text "0.5" is below 1 as well.
    return ValueText::doubleValue(text(QStringLiteral("end_lat"))) >= 1
        && ValueText::doubleValue(text(QStringLiteral("end_lng"))) >= 1;
}

double OrderRecord::number(const QString &key) const { return ValueText::doubleValue(text(key)); }

QString OrderRecord::oneDecimalText(const QString &key) const { return ValueText::fixedText(number(key), 1); }

qint64 OrderRecord::fen(const QString &key) const { return fenFromText(text(key)); }

qint64 OrderRecord::fenFromText(const QString &text)
{
    const QString s = text.trimmed();
    // An optional sign comes first. It is applied only after rounding, which is why rounding goes
    // away from zero.
    int i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-')))
        negative = s[i++] == QLatin1Char('-');
    qint64 whole = 0;
    int digits = 0;
    constexpr qint64 kLimit = 9000000000000000LL / 100; // keeps whole * 100 inside 64 bits
    while (i < s.size() && s[i].isDigit() && s[i].unicode() < 128) {
        // Past the limit, further digits are still counted but no longer added, so the whole part
        // stops growing instead of overflowing.
        if (whole < kLimit)
            whole = whole * 10 + (s[i].unicode() - '0');
        ++i;
        ++digits;
    }
    int fraction = 0; // hundredths
    int roundDigit = 0;
    if (i < s.size() && s[i] == QLatin1Char('.')) {
        ++i;
        int place = 0;
        while (i < s.size() && s[i].isDigit() && s[i].unicode() < 128) {
            const int d = s[i].unicode() - '0';
            // Only two decimals are kept, and the third decides the rounding; later digits are
            // read and ignored. For 12.345: whole 12, fraction 34, round digit 5, giving 1235.
            if (place == 0)
                fraction += d * 10;
            else if (place == 1)
                fraction += d;
            else if (place == 2)
                roundDigit = d;
            ++place;
            ++i;
            ++digits;
        }
    }
    // Text with no digit on either side of the point, such as "", "-", "." or "abc", gives 0.
    if (digits == 0)
        return 0;
    // Other text after the number is ignored, so "12元" still gives 1200.
    if (i < s.size() && (s[i] == QLatin1Char('e') || s[i] == QLatin1Char('E'))) {
        // Exponent forms come only from very large or very small numbers: go through the double.
        const double value = ValueText::doubleValue(s);
        if (!std::isfinite(value) || std::fabs(value) > 9.0e13)
            return 0;
        // "1e2" gives 100.0 and so 10000 fen. Values beyond 9.0e13 yuan, or values that are not
        // finite, give 0.
        return static_cast<qint64>(std::llround(value * 100.0));
    }
    qint64 result = whole * 100 + fraction + (roundDigit >= 5 ? 1 : 0);
    return negative ? -result : result;
}

QString OrderRecord::yuanText(qint64 fen, int decimals)
{
    const bool negative = fen < 0;
    const qint64 magnitude = negative ? -fen : fen;
    QString out;
    if (decimals <= 0) {
        // Rounds half up on the magnitude: 150 fen gives "2" and 149 gives "1".
        out = QString::number((magnitude + 50) / 100);
    } else if (decimals == 1) {
        // For example, 1225 fen gives (1225 + 5) / 10 = 123 tenths, printed as "12.3".
        const qint64 tenths = (magnitude + 5) / 10;
        out = QStringLiteral("%1.%2").arg(tenths / 10).arg(tenths % 10);
    } else {
        // Any decimals above 1 print two padded places: 5 fen gives "0.05".
        out = QStringLiteral("%1.%2").arg(magnitude / 100).arg(magnitude % 100, 2, 10, QLatin1Char('0'));
    }
    // A text of only zeros and points drops the minus, so -4 fen at one decimal prints "0.0" and
    // not "-0.0".
    const bool zero = out.count(QLatin1Char('0')) + out.count(QLatin1Char('.')) == out.size();
    return negative && !zero ? QLatin1Char('-') + out : out;
}

QString OrderRecord::useTimeShort(const QString &useTime)
{
    // A text of 16 or more characters keeps positions 5 to 15, which turns a "yyyy-MM-dd HH:mm"
    // text into "MM-dd HH:mm". Shorter text, including an empty one, comes back unchanged.
    return useTime.size() >= 16 ? useTime.mid(5, 11) : useTime;
}
