/*
 * Converts between QDateTime and the app's fixed "yyyy-MM-dd HH:mm:ss" text, and builds a short
 * relative-day label by comparing a date's local calendar day with Clock's current day.
 */
#include "DateHelpers.h"

#include "Clock.h"

namespace {
const QString kFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
}

QDateTime DateHelpers::dateByString(const QString &text) { return QDateTime::fromString(text, kFormat); }

QString DateHelpers::stringByDate(const QDateTime &date) { return date.toLocalTime().toString(kFormat); }

QString DateHelpers::convertDateToString(const QDateTime &date, int style)
{
    if (!date.isValid())
        return QString();
    const QString text = stringByDate(date);
    const QDate day = date.toLocalTime().date();
    const QDate today = Clock::nowDateTime().toLocalTime().date();
    // Characters 5 to 15 of the fixed format are month, day, hour and minute, without the year and
    // seconds.
    const QString monthDayTime = text.mid(5, 11);
    // Days are compared only within the same month, so the first of a month against the last of
    // the month before gets monthDayTime, not "昨天".
    if (day.year() != today.year() || day.month() != today.month())
        return monthDayTime;
    QString word;
    const int diff = today.day() - day.day();
    if (diff == 0)
        word = QStringLiteral("今天");
    else if (diff == 1)
        word = QStringLiteral("昨天");
    else if (diff == 2)
        word = QStringLiteral("前天");
    else if (diff == -1)
        word = QStringLiteral("明天");
    else if (diff == -2)
        word = QStringLiteral("后天");
    else
        return monthDayTime;
    // text.mid(11, 5) is the HH:mm part.
    return style == 1 ? word : word + QLatin1Char(' ') + text.mid(11, 5);
}
