/*
 * Turns QVariant and JSON values into display text and numbers by fixed rules. describe prints
 * numbers without a needless fraction, texts as they are, and lists and maps as indented nested
 * blocks. integerValue, intValue and doubleValue read numbers directly and read texts by their
 * leading number, clamping results that are out of range. fixedText formats a double with a set
 * number of decimals, spelling out values that are not finite.
 */
#include "ValueText.h"

#include <QLocale>
#include <QStringList>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace {
QString describeNumber(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        // Whole values below 2^53, where every integer is exact in a double, print in full. For
        // example, 1e15 gives "1000000000000000" rather than "1e+15"; every other double takes the
        // shortest form that reads back the same.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.007199254740992e15)
            return QString::number(static_cast<qint64>(d));
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case QMetaType::ULongLong:
    case QMetaType::ULong:
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
        // Unsigned kinds read as unsigned, so values above the qint64 maximum stay positive.
        return QString::number(v.toULongLong());
    default:
        return QString::number(v.toLongLong());
    }
}

// Four spaces per level of nesting.
void appendIndent(QString &out, int depth) { out.append(QString(depth * 4, QLatin1Char(' '))); }

// Written into one text: a value nested a thousand deep (a reply of a few kilobytes) is described
// in one pass instead of being copied again at every level.
void describeInto(QString &out, const QVariant &v, int depth)
{
    // Items are separated by a comma and a newline. An empty list at depth 0 gives "(", a newline,
    // then ")".
    if (v.metaType().id() == QMetaType::QVariantList || v.metaType().id() == QMetaType::QStringList) {
        const QVariantList list = v.toList();
        out += QStringLiteral("(\n");
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (i > 0)
                out += QStringLiteral(",\n");
            appendIndent(out, depth + 1);
            describeInto(out, list.at(i), depth + 1);
        }
        if (!list.isEmpty())
            out += QLatin1Char('\n');
        appendIndent(out, depth);
        out += QLatin1Char(')');
        return;
    }
    // A QVariantHash is converted to a QVariantMap, so its keys come out sorted. Every entry ends
    // in ";" and a newline, and an empty map gives "{", a newline, then "}".
    if (v.metaType().id() == QMetaType::QVariantMap || v.metaType().id() == QMetaType::QVariantHash) {
        const QVariantMap map = v.toMap();
        out += QStringLiteral("{\n");
        for (auto it = map.begin(); it != map.end(); ++it) {
            appendIndent(out, depth + 1);
            out += it.key();
            out += QStringLiteral(" = ");
            describeInto(out, it.value(), depth + 1);
            out += QStringLiteral(";\n");
        }
        appendIndent(out, depth);
        out += QLatin1Char('}');
        return;
    }
    // Anything that is not a container goes through describe, so nested scalars read the same as
    // at the top level.
    out += ValueText::describe(v);
}

// The leading number of a text as the platform scans it; `integer` stops at the decimal point.
QByteArray leadingNumber(const QString &text, bool integer)
{
    const QByteArray s = text.toUtf8();
    // Leading whitespace of the six C kinds is skipped.
    int i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r' || s[i] == '\f' || s[i] == '\v'))
        ++i;
    QByteArray out;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        out += s[i++];
    // Digits are counted on both sides of the point: ".5" is accepted when integer is false, while
    // a lone "-" or "." gives nothing.
    int digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        out += s[i++];
        ++digits;
    }
    if (!integer) {
        if (i < s.size() && s[i] == '.') {
            out += s[i++];
            while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
                out += s[i++];
                ++digits;
            }
        }
        // An exponent is taken only after a digit and only when it has digits of its own: "2e"
        // gives "2", and "2e+3x" gives "2e+3".
        if (digits > 0 && i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
            int j = i + 1;
            QByteArray exp = "e";
            if (j < s.size() && (s[j] == '+' || s[j] == '-'))
                exp += s[j++];
            int expDigits = 0;
            while (j < s.size() && s[j] >= '0' && s[j] <= '9') {
                exp += s[j++];
                ++expDigits;
            }
            if (expDigits > 0)
                out += exp;
        }
    }
    // No digit at all gives an empty result, which the callers read as 0.
    return digits > 0 ? out : QByteArray();
}
} // namespace

// QJsonValue::toVariant gives a JSON null the Nullptr type, which keeps it apart from an invalid
// QVariant.
bool ValueText::isJsonNull(const QVariant &value) { return value.metaType().id() == QMetaType::Nullptr; }

bool ValueText::isText(const QVariant &value) { return value.metaType().id() == QMetaType::QString; }

bool ValueText::isNumber(const QVariant &value)
{
    switch (value.metaType().id()) {
    // Booleans count as numbers, so they describe as "1" or "0" and read as 1 or 0.
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

QString ValueText::describe(const QVariant &value)
{
    if (!value.isValid())
        return QStringLiteral("(null)");
    // A JSON null shows as "<null>", while an invalid value shows as "(null)".
    if (isJsonNull(value))
        return QStringLiteral("<null>");
    if (isNumber(value))
        return describeNumber(value);
    if (isText(value))
        return value.toString();
    const int type = value.metaType().id();
    if (type == QMetaType::QVariantList || type == QMetaType::QVariantMap || type == QMetaType::QVariantHash
        || type == QMetaType::QStringList) {
        QString out;
        describeInto(out, value, 0);
        return out;
    }
    // Other types fall back on QVariant::toString, which is empty for types it cannot convert.
    return value.toString();
}

QString ValueText::describe(const QJsonValue &value)
{
    // An undefined value, such as the lookup of a missing key, describes like an invalid QVariant.
    if (value.isUndefined())
        return QStringLiteral("(null)");
    return describe(value.toVariant());
}

qint64 ValueText::integerValue(const QVariant &value)
{
    if (isNumber(value)) {
        if (value.metaType().id() == QMetaType::Double || value.metaType().id() == QMetaType::Float) {
            const double d = value.toDouble();
            // The cast to qint64 is defined only inside its range. So NaN gives 0 and values at or
            // beyond ±2^63 take the limits; other values truncate toward zero, so 2.9 gives 2.
            if (std::isnan(d))
                return 0;
            if (d >= 9.2233720368547758e18)
                return std::numeric_limits<qint64>::max();
            if (d <= -9.2233720368547758e18)
                return std::numeric_limits<qint64>::min();
            return static_cast<qint64>(d);
        }
        // Integer kinds and booleans convert directly.
        return value.toLongLong();
    }
    if (!isText(value))
        return 0;
    // Texts read their leading integer: "12abc" gives 12, and " -7.9" gives -7.
    const QByteArray n = leadingNumber(value.toString(), true);
    if (n.isEmpty())
        return 0;
    bool ok = false;
    const qint64 v = n.toLongLong(&ok);
    if (ok)
        return v;
    // Only overflow can fail here, since the text holds nothing but digits and a sign. For
    // example, "99999999999999999999" gives the maximum, and the same digits with a leading "-"
    // give the minimum.
    return n.startsWith('-') ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
}

int ValueText::intValue(const QVariant &value)
{
    const qint64 v = integerValue(value);
    // For example, a LongLong of 4294967297 (2^32 + 1) keeps only its low 32 bits and gives 1.
    if (isNumber(value) && value.metaType().id() != QMetaType::Double && value.metaType().id() != QMetaType::Float)
        return static_cast<int>(v); // a number's intValue truncates its bits
    // Doubles and texts clamp instead: "3000000000" gives the int maximum.
    if (v > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

double ValueText::doubleValue(const QVariant &value)
{
    if (isNumber(value))
        return value.toDouble();
    if (!isText(value))
        return 0;
    const QByteArray n = leadingNumber(value.toString(), false);
    if (n.isEmpty())
        return 0;
    bool ok = false;
    // The C locale reads the point as the decimal separator whatever the user's locale is; a text
    // it cannot read gives 0.
    const double d = QLocale::c().toDouble(QString::fromLatin1(n), &ok);
    return ok ? d : 0;
}

QString ValueText::fixedText(double value, int decimals)
{
    // Values that are not finite are spelled "nan", "inf" or "-inf", since the fixed format cannot
    // show them.
    if (!std::isfinite(value))
        return std::isnan(value) ? QStringLiteral("nan") : value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    // Room for the 309 digits of the largest double and the decimals asked for.
    char buffer[400];
    // Decimals are clamped to 0–60, so the longest text fits the buffer: a sign, 309 digits, a
    // point and 60 decimals make 371 characters. A conversion error gives a null QString.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed,
                                      std::clamp(decimals, 0, 60));
    return result.ec == std::errc() ? QString::fromLatin1(buffer, int(result.ptr - buffer)) : QString();
}
