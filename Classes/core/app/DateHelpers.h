#pragma once

#include <QDateTime>
#include <QString>

// The app's time texts ("yyyy-MM-dd HH:mm:ss", local time) and the short relative-day text.
class DateHelpers {
public:
    // An invalid QDateTime when the text does not parse.
    static QDateTime dateByString(const QString &text);
    static QString stringByDate(const QDateTime &date);
    // "今天", "昨天", "前天", "明天", "后天" with style 1; with the time ("昨天 08:05") for any other
    // style; "MM-dd HH:mm" when the day is further away or in another month.
    static QString convertDateToString(const QDateTime &date, int style);
};
