/*
 * Builds one RMC sentence: time as hhmmss.00, each coordinate as whole degrees then minutes, speed
 * 10.0, the optional course, a fixed date, and the XOR of the bytes between "$" and "*" in two hex
 * digits.
 */
#include "NmeaLog.h"

#include <cmath>

QByteArray NmeaLog::rmc(double latitude, double longitude, int secondOfDay, std::optional<double> course)
{
    // E.g. 39.5 at width 2 gives "3930.0000".
    const auto field = [](double degrees, int width) {
        const double a = std::abs(degrees);
        const int whole = int(a);
        return QString::asprintf("%0*d%07.4f", width, whole, (a - whole) * 60.0);
    };
    const QString body = QString::asprintf("GPRMC,%02d%02d%02d.00,A,", secondOfDay / 3600, secondOfDay / 60 % 60, secondOfDay % 60)
        + field(latitude, 2) + QStringLiteral(",N,") + field(longitude, 3) + QStringLiteral(",E,10.0,")
        + (course ? QString::asprintf("%.1f", *course) : QString()) + QStringLiteral(",141226,,,A");
    quint8 sum = 0;
    for (const char ch : body.toLatin1())
        sum ^= quint8(ch);
    return "$" + body.toLatin1() + QString::asprintf("*%02X\r\n", sum).toLatin1();
}
