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
    // Every fix of the log once (a fix waits at most a minute for the next).
    const int lines = int(std::min<qsizetype>(Fuzz::bytes(data, size).count('\n') + 2, 64));
    for (int i = 0; i < lines; ++i)
        Fuzz::clock().advance(60.5);
    service.stopUserLocationService();
    Fuzz::drain();
    return 0;
}
