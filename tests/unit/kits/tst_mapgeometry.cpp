/*
 * Checks MapGeometry's distance and projection functions against GeographicLib's WGS84 geodesic.
 * Each *_data function adds named rows that QtTest runs through the slot of the same name, which
 * reads them back with QFETCH. Distances must agree within a millimetre, both when computed
 * directly and when both ends are first projected to map points. The rounding test works the other
 * way round: GeographicLib's Direct places a second point at a known distance, and the test checks
 * which whole metre the measured distance rounds up to.
 */
#include "MapGeometry.h"

#include <GeographicLib/Geodesic.hpp>
#include <QtTest>
#include <cmath>

// Our Vincenty inverse against GeographicLib's geodesic on the same ellipsoid.
class MapGeometryTest : public QObject {
    Q_OBJECT
private slots:
    void matchesGeographicLib_data();
    void matchesGeographicLib();
    void wholeMetreIsRoundedUpOnTheRightSide_data();
    void wholeMetreIsRoundedUpOnTheRightSide();
    void mapPointsRoundTrip();
    void samePointIsZero();
};

namespace {
// The shared WGS84 geodesic object from GeographicLib serves as the reference in every test below.
const GeographicLib::Geodesic &wgs84() { return GeographicLib::Geodesic::WGS84(); }
} // namespace

void MapGeometryTest::matchesGeographicLib_data()
{
    QTest::addColumn<double>("lat1");
    QTest::addColumn<double>("lon1");
    QTest::addColumn<double>("lat2");
    QTest::addColumn<double>("lon2");
    // The rows cover a few metres, a city street, thousands of kilometres, the equator, a
    // meridian, the southern hemisphere and a high latitude, so every regime the formula handles
    // is hit.
    QTest::newRow("across Beijing") << 39.916527 << 116.397128 << 39.908 << 116.434;
    QTest::newRow("a street in Shanghai") << 31.2304 << 121.4737 << 31.2310 << 121.4745;
    QTest::newRow("Beijing to Guangzhou") << 39.9042 << 116.4074 << 23.1291 << 113.2644;
    QTest::newRow("from (0, 0) to Beijing") << 0.0 << 0.0 << 39.916527 << 116.397128;
    QTest::newRow("along the equator") << 0.0 << 10.0 << 0.0 << 20.0;
    QTest::newRow("along a meridian") << -30.0 << 40.0 << 50.0 << 40.0;
    // The longitudes 179.9 and -179.8 are 0.3 degrees apart across the antimeridian, not 359.7
    // degrees, so this row fails unless the wrap is handled.
    QTest::newRow("across the antimeridian") << 10.0 << 179.9 << 10.5 << -179.8;
    QTest::newRow("southern hemisphere") << -33.8688 << 151.2093 << -37.8136 << 144.9631;
    QTest::newRow("near the pole") << 84.0 << 0.0 << 84.0 << 90.0;
    QTest::newRow("a few metres") << 39.9 << 116.4 << 39.90002 << 116.40003;
}

void MapGeometryTest::matchesGeographicLib()
{
    QFETCH(double, lat1);
    QFETCH(double, lon1);
    QFETCH(double, lat2);
    QFETCH(double, lon2);
    double expected = 0;
    // Inverse writes the geodesic distance in metres into its fifth argument.
    wgs84().Inverse(lat1, lon1, lat2, lon2, expected);
    const double direct = MapGeometry::geodesicDistance({lat1, lon1}, {lat2, lon2});
    // The tolerance is 0.001 m, that is one millimetre.
    QVERIFY2(std::fabs(direct - expected) < 0.001, qPrintable(QString::asprintf("%.6f vs %.6f", direct, expected)));
    // This second path projects both ends to map points and measures between those, so any
    // projection error counts against the same millimetre.
    const double viaMap = MapGeometry::metersBetweenMapPoints(MapGeometry::mapPointForCoordinate({lat1, lon1}),
                                                              MapGeometry::mapPointForCoordinate({lat2, lon2}));
    QVERIFY2(std::fabs(viaMap - expected) < 0.001, qPrintable(QString::asprintf("%.6f vs %.6f", viaMap, expected)));
}

void MapGeometryTest::wholeMetreIsRoundedUpOnTheRightSide_data()
{
    QTest::addColumn<double>("azimuth");
    QTest::addColumn<double>("distance");
    QTest::addColumn<int>("ceiling");
    // Each distance lies 3 cm either side of a whole metre. For example, 2999.97 must ceil to 3000
    // and 3000.03 to 3001, so the measured value may not drift more than 3 cm across the boundary.
    for (int metres : {1, 1000, 2999, 3000, 3001, 4000}) {
        for (double offset : {-0.03, +0.03}) {
            const double d = metres + offset;
            QTest::addRow("%.2f m at 37 degrees", d) << 37.0 << d << int(std::ceil(d));
        }
    }
    // Two more bearings: 3000.2 m due north ceils to 3001 and 2999.6 m due east ceils to 3000.
    QTest::newRow("3000.2 m due north") << 0.0 << 3000.2 << 3001;
    QTest::newRow("2999.6 m due east") << 90.0 << 2999.6 << 3000;
}

void MapGeometryTest::wholeMetreIsRoundedUpOnTheRightSide()
{
    QFETCH(double, azimuth);
    QFETCH(double, distance);
    QFETCH(int, ceiling);
    const double lat1 = 39.916527, lon1 = 116.397128;
    double lat2 = 0, lon2 = 0;
    // Direct starts from the fixed point, goes the given distance in metres along an azimuth in
    // degrees clockwise from north, and writes the end point.
    wgs84().Direct(lat1, lon1, azimuth, distance, lat2, lon2);
    const double d = MapGeometry::metersBetweenMapPoints(MapGeometry::mapPointForCoordinate({lat1, lon1}),
                                                         MapGeometry::mapPointForCoordinate({lat2, lon2}));
    QCOMPARE(int(std::ceil(d)), ceiling);
}

void MapGeometryTest::mapPointsRoundTrip()
{
    // Longitude -180 on the equator lands on the left edge of the world square, halfway down it.
    const MapPoint origin = MapGeometry::mapPointForCoordinate({0, -180});
    QCOMPARE(origin.x, 0.0);
    QCOMPARE(origin.y, MapGeometry::kWorldSize / 2);
    const MapPoint beijing = MapGeometry::mapPointForCoordinate({39.916527, 116.397128});
    // Map y grows downward, so a northern latitude has y below half the world size.
    QVERIFY(beijing.y < MapGeometry::kWorldSize / 2); // north is up
    const MapCoordinate back = MapGeometry::coordinateForMapPoint(beijing);
    // Projecting and inverting must return the coordinate to within 1e-9 degrees.
    QVERIFY(std::fabs(back.latitude - 39.916527) < 1e-9);
    QVERIFY(std::fabs(back.longitude - 116.397128) < 1e-9);
}

void MapGeometryTest::samePointIsZero()
{
    // Identical points must give exactly zero, not merely a small number.
    QCOMPARE(MapGeometry::geodesicDistance({39.9, 116.4}, {39.9, 116.4}), 0.0);
    // Nearly antipodal points may not settle; the answer is still a finite distance.
    const double d = MapGeometry::geodesicDistance({0, 0}, {0.5, 179.7});
    // Only bounds are checked here, 19,000 km to 20,100 km, because the iteration may stop without
    // converging.
    QVERIFY(std::isfinite(d) && d > 19000000 && d < 20100000);
}

QTEST_MAIN(MapGeometryTest)
#include "tst_mapgeometry.moc"
