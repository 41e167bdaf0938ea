// The location kit: an NMEA log replayed at its own pace on the platform clock, in a loop.
#include "Clock.h"
#include "LocationManager.h"
#include "LocationService.h"
#include "TestHome.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {
const QString kRoute = QStringLiteral(OUXUN_KITS_TESTDATA "/route.nmea");

struct Fix {
    double lat;
    double lon;
};
// The three fixes of route.nmea, at 02:00:00, 02:00:01 and 02:00:03.
const Fix kFixes[] = {{39.9087, 116.3975}, {39.9088, 116.3976}, {39.9090, 116.3978}};
} // namespace

class LocationTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void logIsReplayedAtItsPaceAndOver();
    void stopEndsTheReplay();
    void restartFromAListener();
    void servicesOfOneLogShareTheDevice();
    void noLogGivesNoPositions_data();
    void noLogGivesNoPositions();
    void logNamedBySetting();
    void backgroundRefreshStatus_data();
    void backgroundRefreshStatus();
    void permissionIsGrantedOnRequest();

private:
    static void compareFix(const QGeoPositionInfo &info, const Fix &fix);
    TestHome home_;
};

void LocationTest::initTestCase()
{
    // Deliver each fix as soon as it is read, so that the test sees exactly when the replay feeds it.
    qputenv("QT_NMEA_PUSH_DELAY", "-1");
}

void LocationTest::compareFix(const QGeoPositionInfo &info, const Fix &fix)
{
    QVERIFY(info.isValid());
    QVERIFY2(qAbs(info.coordinate().latitude() - fix.lat) < 1e-6, qPrintable(info.coordinate().toString()));
    QVERIFY2(qAbs(info.coordinate().longitude() - fix.lon) < 1e-6, qPrintable(info.coordinate().toString()));
}

void LocationTest::logIsReplayedAtItsPaceAndOver()
{
    ScopedManualClock clock(1800000000.0);
    LocationService service;
    service.setLogFile(kRoute);
    QList<QGeoPositionInfo> seen;
    connect(&service, &LocationService::didUpdateUserLocation, this, [&](const QGeoPositionInfo &p) { seen << p; });

    service.startUserLocationService();
    QCOMPARE(seen.size(), 1); // the first fix at once
    compareFix(seen[0], kFixes[0]);
    QCOMPARE(seen[0].timestamp().toSecsSinceEpoch(), 1800000000); // stamped when delivered

    clock->advance(0.99);
    QCOMPARE(seen.size(), 1);
    clock->advance(0.01);
    QCOMPARE(seen.size(), 2);
    compareFix(seen[1], kFixes[1]);

    clock->advance(1.99); // the log leaves two seconds before its third fix
    QCOMPARE(seen.size(), 2);
    clock->advance(0.01);
    QCOMPARE(seen.size(), 3);
    compareFix(seen[2], kFixes[2]); // the sentence with the wrong checksum is not taken

    clock->advance(1.0); // the log starts again
    QCOMPARE(seen.size(), 4);
    compareFix(seen[3], kFixes[0]);
    clock->advance(1.0);
    QCOMPARE(seen.size(), 5);
    compareFix(seen[4], kFixes[1]);
    compareFix(service.lastLocation(), kFixes[1]);
}

void LocationTest::stopEndsTheReplay()
{
    ScopedManualClock clock;
    LocationService service;
    service.setLogFile(kRoute);
    QSignalSpy seen(&service, &LocationService::didUpdateUserLocation);
    service.startUserLocationService();
    QCOMPARE(seen.size(), 1);
    service.stopUserLocationService();
    QVERIFY(!service.isUpdating());
    clock->advance(30);
    QCOMPARE(seen.size(), 1);
    QCOMPARE(clock->pendingTimers(), 0);

    service.startUserLocationService(); // starts over from the log's beginning
    QCOMPARE(seen.size(), 2);
    compareFix(seen.last().at(0).value<QGeoPositionInfo>(), kFixes[0]);
}

void LocationTest::restartFromAListener()
{
    ScopedManualClock clock;
    LocationService service;
    service.setLogFile(kRoute);
    int seen = 0;
    connect(&service, &LocationService::didUpdateUserLocation, this, [&] {
        if (++seen == 1) { // the first fix makes its listener start the service over
            service.stopUserLocationService();
            service.startUserLocationService();
        }
    });
    service.startUserLocationService();
    QCOMPARE(seen, 2); // the first fix, and the first fix of the new start
    clock->advance(1.0);
    QCOMPARE(seen, 3); // one replay goes on, not two
    QCOMPARE(clock->pendingTimers(), 1);
}

void LocationTest::servicesOfOneLogShareTheDevice()
{
    ScopedManualClock clock;
    LocationService app, screen;
    app.setLogFile(kRoute);
    screen.setLogFile(kRoute);
    QSignalSpy appSeen(&app, &LocationService::didUpdateUserLocation);
    QSignalSpy screenSeen(&screen, &LocationService::didUpdateUserLocation);
    app.startUserLocationService();
    clock->advance(1.0);
    QCOMPARE(appSeen.size(), 2);
    screen.startUserLocationService(); // joins the replay: the device's last fix at once, no new pass
    QCOMPARE(screenSeen.size(), 1);
    compareFix(screenSeen[0][0].value<QGeoPositionInfo>(), kFixes[1]);
    clock->advance(2.0);
    QCOMPARE(appSeen.size(), 3);
    QCOMPARE(screenSeen.size(), 2);
    compareFix(screenSeen[1][0].value<QGeoPositionInfo>(), kFixes[2]);
    QCOMPARE(clock->pendingTimers(), 1); // one replay for both

    screen.stopUserLocationService(); // the other service goes on
    clock->advance(1.0);
    QCOMPARE(appSeen.size(), 4);
    QCOMPARE(screenSeen.size(), 2);
    app.stopUserLocationService();
    QCOMPARE(clock->pendingTimers(), 0);
}

void LocationTest::noLogGivesNoPositions_data()
{
    QTest::addColumn<QByteArray>("content"); // "-" for a path that does not exist
    QTest::newRow("missing file") << QByteArray("-");
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("no sentences") << QByteArray("hello\nworld\n\x01\x02\x03");
    QTest::newRow("no fix") << QByteArray("$GPRMC,020000.00,V,,,,,,,141226,,,N*6D\r\n");
    QTest::newRow("one overlong line") << QByteArray("$GPRMC,") + QByteArray(5000, '1') + "\n";
}

void LocationTest::noLogGivesNoPositions()
{
    QFETCH(QByteArray, content);
    ScopedManualClock clock;
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("log.nmea"));
    if (content == "-") {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot read the NMEA log")));
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    LocationService service;
    service.setLogFile(path);
    QSignalSpy seen(&service, &LocationService::didUpdateUserLocation);
    service.startUserLocationService();
    for (int i = 0; i < 5; ++i)
        clock->advance(1.0);
    QCOMPARE(seen.size(), 0);
    QVERIFY(!service.lastLocation().isValid());
    QVERIFY(clock->pendingTimers() <= 1); // at most the next fix or pass, never a spin
}

void LocationTest::logNamedBySetting()
{
    // As the app runs: the demo log from the resources, named by the setting, with the NMEA
    // source's own short delay before it hands a fix on.
    ScopedManualClock clock;
    qunsetenv("QT_NMEA_PUSH_DELAY");
    qputenv("OUXUN_NMEA_FILE", ":/nmea/beijing-loop.nmea");
    LocationService service;
    QCOMPARE(service.logFile(), QStringLiteral(":/nmea/beijing-loop.nmea"));
    QSignalSpy seen(&service, &LocationService::didUpdateUserLocation);
    service.startUserLocationService();
    QTRY_COMPARE(seen.size(), 1);
    compareFix(seen[0][0].value<QGeoPositionInfo>(), {39.908683, 116.404267});
    clock->advance(1.0);
    QTRY_COMPARE(seen.size(), 2);
    QVERIFY(seen[1][0].value<QGeoPositionInfo>().coordinate().longitude() > 116.404267); // heading east
    qunsetenv("OUXUN_NMEA_FILE");
    qputenv("QT_NMEA_PUSH_DELAY", "-1");

    LocationService none; // no setting: no positions
    QCOMPARE(none.logFile(), QString());
}

void LocationTest::backgroundRefreshStatus_data()
{
    QTest::addColumn<QByteArray>("setting");
    QTest::addColumn<int>("status");
    QTest::newRow("default") << QByteArray() << 2;
    QTest::newRow("restricted") << QByteArray("0") << 0;
    QTest::newRow("denied") << QByteArray("1") << 1;
    QTest::newRow("available") << QByteArray("2") << 2;
    QTest::newRow("nonsense") << QByteArray("x") << 2;
}

void LocationTest::backgroundRefreshStatus()
{
    QFETCH(QByteArray, setting);
    QFETCH(int, status);
    if (setting.isEmpty())
        qunsetenv("OUXUN_BACKGROUND_REFRESH");
    else
        qputenv("OUXUN_BACKGROUND_REFRESH", setting);
    QCOMPARE(int(LocationService::backgroundRefreshStatus()), status);
    LocationService::setBackgroundRefreshStatus(LocationService::BackgroundRefreshStatus::Denied);
    QCOMPARE(LocationService::backgroundRefreshStatus(), LocationService::BackgroundRefreshStatus::Denied);
    LocationService::resetBackgroundRefreshStatus();
    QCOMPARE(int(LocationService::backgroundRefreshStatus()), status);
    qunsetenv("OUXUN_BACKGROUND_REFRESH");
}

void LocationTest::permissionIsGrantedOnRequest()
{
    LocationManager manager;
    QSignalSpy changed(&manager, &LocationManager::didChangeAuthorizationStatus);
    QCOMPARE(LocationManager::authorizationStatus(), LocationManager::AuthorizationStatus::NotDetermined);
    manager.requestWhenInUseAuthorization();
    QCOMPARE(changed.size(), 0); // answered on the event loop
    QTRY_COMPARE(changed.size(), 1);
    QCOMPARE(LocationManager::authorizationStatus(), LocationManager::AuthorizationStatus::AuthorizedWhenInUse);
}

QTEST_GUILESS_MAIN(LocationTest)
#include "tst_location.moc"
