#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QVector>

// Logs for the location kit's replay, written the way a GPS receiver writes them.
namespace NmeaLog {

// An RMC sentence of a fix at a time of day (seconds since midnight), northern and eastern
// hemisphere, with its checksum.
QByteArray rmc(double latitude, double longitude, int secondOfDay);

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
