#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QVector>
#include <optional>

// Logs for the location kit's replay, written the way a GPS receiver writes them.
namespace NmeaLog {

// An RMC sentence of a fix at a time of day (seconds since midnight), northern and eastern
// hemisphere, with its checksum; with the course over ground (degrees clockwise from north) when
// given, and none otherwise, as a receiver that cannot tell it.
QByteArray rmc(double latitude, double longitude, int secondOfDay, std::optional<double> course = std::nullopt);

// One fix a second from 08:00:00, through places that have `latitude` and `longitude`.
template <typename Coordinate>
bool write(const QString &path, const QVector<Coordinate> &fixes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (int i = 0; i < fixes.size(); ++i)
        file.write(rmc(fixes[i].latitude, fixes[i].longitude, 8 * 3600 + i));
    return true;
}

} // namespace NmeaLog
