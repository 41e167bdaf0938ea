// An NMEA log as the location kit replays it (OUXUN_NMEA_FILE): split into fixes, fed fix by fix
// to Qt Positioning's NMEA source on the clock; every position that comes out is a real one.
#include "Clock.h"
#include "LocationService.h"
#include "StoredFile.h"

#include <QDir>

namespace {
QString logPath;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Fuzz::setUp(false);
    logPath = QDir(qEnvironmentVariable("OUXUN_HOME")).filePath(QStringLiteral("fuzz.nmea"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::writeStoredFile(logPath, data, size);
    LocationService service;
    service.setLogFile(logPath);
    QObject::connect(&service, &LocationService::didUpdateUserLocation, [](const QGeoPositionInfo &info) {
        const QGeoCoordinate c = info.coordinate();
        if (!c.isValid() || !(c.latitude() >= -90 && c.latitude() <= 90) || !(c.longitude() >= -180 && c.longitude() <= 180))
            Fuzz::fail("a position off the globe");
    });
    service.startUserLocationService();
    // A second per line of the log: the fixes of one pass at a fix a second (the usual pace); a
    // longer step in the log leaves its later fixes for a pass this run does not wait for.
    const int lines = int(std::min<qsizetype>(Fuzz::bytes(data, size).count('\n') + 1, 64));
    for (int i = 0; i < lines; ++i)
        Fuzz::clock().advance(1.0);
    service.stopUserLocationService();
    Fuzz::drain();
    return 0;
}
