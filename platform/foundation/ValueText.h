#pragma once

#include <QJsonValue>
#include <QString>
#include <QVariant>

// How the phone platform turns values into texts and texts into numbers. Replies are parsed to
// QVariant (QJsonDocument::toVariant): a missing key is an invalid QVariant, JSON null a
// std::nullptr_t QVariant.
class ValueText {
public:
    // The "%@" text of a value: missing "(null)", JSON null "<null>", a number its shortest decimal
    // text, true "1", false "0", a text itself.
    static QString describe(const QVariant &value);
    static QString describe(const QJsonValue &value);

    // A value as a "%@" text of a map entry: describe(map.value(key)) with a missing key giving "(null)".
    static QString describe(const QVariantMap &map, const QString &key) { return describe(map.value(key)); }

    // intValue / integerValue / doubleValue as the platform reads a text or number: leading blanks,
    // a sign, digits up to the first non-digit; 0 when there are none. Integers saturate.
    static int intValue(const QVariant &value);
    static qint64 integerValue(const QVariant &value);
    static double doubleValue(const QVariant &value);
    static int intValue(const QString &text) { return intValue(QVariant(text)); }
    static qint64 integerValue(const QString &text) { return integerValue(QVariant(text)); }
    static double doubleValue(const QString &text) { return doubleValue(QVariant(text)); }

    // A number as "%.<decimals>f" prints it: the exact binary value rounded to the nearest, a tie to
    // the even digit (12.25 gives "12.2"), with a decimal point whatever the locale.
    static QString fixedText(double value, int decimals);

    static bool isJsonNull(const QVariant &value);
    static bool isNumber(const QVariant &value);
    static bool isText(const QVariant &value);
};
