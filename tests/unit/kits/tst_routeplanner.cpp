// The map kit's driving routes: the local planner on the street grid and the asynchronous search.
#include "MapManager.h"
#include "RoutePlanner.h"
#include "RouteSearch.h"
#include "StreetGrid.h"

#include <QSignalSpy>
#include <QtTest>
#include <cmath>

namespace {
// Checks RoutePlanner's driving routes on the street grid and RouteSearch's asynchronous answers.
// Most tests plan between two fixed places and check the geometry: each step runs straight along
// one axis and starts where the previous one ended, and the step distances add up to the route's.
// Other tests cover the entrance instructions, way points, the start heading near a crossing,
// refused trips and distance wording. A normal search answer needs MapManager started, and every
// answer arrives later from the event loop, both to a delegate (here Answers) and through the
// drivingRouteAnswered signal.
const RoutePlace kRouteStart{{39.9087, 116.3975}, QStringLiteral("起点")};
const RoutePlace kDestination{{39.9300, 116.4350}, QStringLiteral("终点")};

// Map points within 1e-6 map units count as the same, absorbing rounding in the coordinate
// conversion.
bool same(MapPoint a, MapPoint b) { return std::abs(a.x - b.x) < 1e-6 && std::abs(a.y - b.y) < 1e-6; }

// Records each delegate answer in call order, with error and result kept at the same index.
class Answers : public RouteSearchDelegate {
public:
    QList<int> errors;
    QList<DrivingRouteResult> results;
    void onGetDrivingRouteResult(RouteSearch *, const DrivingRouteResult &result, int error) override
    {
        results << result;
        errors << error;
    }
};
} // namespace

class RoutePlannerTest : public QObject {
    Q_OBJECT
private slots:
    void routeRunsAlongStreetsFromStartToEnd();
    void stepsTurnAndSayHow();
    void longRoutesTakeTheBigRoads();
    void wayPointsAreDrivenThroughInOrder();
    void plansAroundACrossingOntoTheLastStreet_data();
    void plansAroundACrossingOntoTheLastStreet();
    void noRouteBetween_data();
    void noRouteBetween();
    void distanceText_data();
    void distanceText();
    void searchWithoutAStartedKitAnswersKeyError();
    void searchAnswersLaterOnTheMainThread();
    void searchRefusesPlacesThatAreNone();
};

void RoutePlannerTest::routeRunsAlongStreetsFromStartToEnd()
{
    const std::optional<DrivingRoute> route = RoutePlanner::plan(kRouteStart, kDestination);
    QVERIFY(route);
    QVERIFY(route->steps.size() >= 2);
    // The route starts and ends exactly at the map points of the two places, not at the nearest
    // street.
    QVERIFY(same(route->steps.first().points.first(), MapGeometry::mapPointForCoordinate(kRouteStart.location)));
    QVERIFY(same(route->steps.last().points.last(), MapGeometry::mapPointForCoordinate(kDestination.location)));
    double sum = 0;
    for (int i = 0; i < route->steps.size(); ++i) {
        const DrivingStep &step = route->steps[i];
        QVERIFY(step.pointsCount() >= 2);
        QCOMPARE(step.pointsCount(), int(step.points.size()));
        // Each step runs straight north, east, south or west, and starts where the last one ended.
        QVERIFY(step.direction == 0 || step.direction == 3 || step.direction == 6 || step.direction == 9);
        for (int k = 0; k + 1 < step.points.size(); ++k)
            QVERIFY(std::abs(step.points[k].x - step.points[k + 1].x) < 1e-6 || std::abs(step.points[k].y - step.points[k + 1].y) < 1e-6);
        const MapCoordinate entrance = MapGeometry::coordinateForMapPoint(step.points.first());
        // The step's entrance location is its first point converted back to a coordinate.
        QVERIFY(std::abs(entrance.latitude - step.entranceLocation.latitude) < 1e-9);
        if (i > 0)
            QVERIFY(same(route->steps[i - 1].points.last(), step.points.first()));
        sum += step.distance;
    }
    QVERIFY(std::abs(sum - route->distance) < 1e-6);
    const double straight = MapGeometry::geodesicDistance(kRouteStart.location, kDestination.location);
    // Along streets the route is at least the straight geodesic distance and at most 1.5 times it
    // plus 500 m.
    QVERIFY2(route->distance >= straight && route->distance <= 1.5 * straight + 500, qPrintable(QString::number(route->distance)));
    // The duration exceeds driving the whole distance at expressway speed.
    QVERIFY(route->duration > route->distance / StreetGrid::speed(StreetGrid::Expressway));
    QCOMPARE(route->starting.name, kRouteStart.name);
    QCOMPARE(route->terminal.name, kDestination.name);
    QVERIFY(route->wayPoints.isEmpty());
}

void RoutePlannerTest::stepsTurnAndSayHow()
{
    const std::optional<DrivingRoute> route = RoutePlanner::plan(kRouteStart, kDestination);
    QVERIFY(route);
    const DrivingStep &first = route->steps.first();
    QVERIFY2(first.entranceInstruction.startsWith(QStringLiteral("从起点向") + RoutePlanner::directionName(first.direction) + QStringLiteral("出发")),
             qPrintable(first.entranceInstruction));
    QVERIFY(route->steps.last().entranceInstruction.endsWith(QStringLiteral("，到达终点")));
    for (int i = 1; i < route->steps.size(); ++i) {
        const DrivingStep &step = route->steps[i];
        // Directions lie on a twelve-step scale, and the double modulo keeps the difference in
        // 0..11. For example, from 9 to 0 gives ((0-9)%12+12)%12 = 3, a right turn ("右转"), while 9
        // is a left turn ("左转"). A difference of 0 or 6 would mean straight on or back, and no
        // step may start with either.
        const int turn = ((step.direction - route->steps[i - 1].direction) % 12 + 12) % 12;
        const QString expected = turn == 3 ? QStringLiteral("右转") : turn == 9 ? QStringLiteral("左转") : QString();
        QVERIFY2(!expected.isEmpty(), "a step begins with a turn"); // straight on stays in one step
        QVERIFY2(step.entranceInstruction.startsWith(expected), qPrintable(step.entranceInstruction));
        if (!step.roadName.isEmpty())
            QVERIFY(step.entranceInstruction.contains(QStringLiteral("进入") + step.roadName));
        // Each instruction states its distance through distanceText, so the two share one wording.
        QVERIFY(step.entranceInstruction.contains(QStringLiteral("行驶") + RoutePlanner::distanceText(step.distance)));
    }
    // The same trip gives the same route.
    const std::optional<DrivingRoute> again = RoutePlanner::plan(kRouteStart, kDestination);
    QCOMPARE(again->steps.size(), route->steps.size());
    QCOMPARE(again->steps.last().entranceInstruction, route->steps.last().entranceInstruction);
}

void RoutePlannerTest::longRoutesTakeTheBigRoads()
{
    // A farther destination with no name; most of the distance must be on roads whose names
    // contain the big-road words.
    const std::optional<DrivingRoute> route = RoutePlanner::plan(kRouteStart, {{39.99, 116.52}, QString()});
    QVERIFY(route);
    double onBig = 0;
    for (const DrivingStep &step : route->steps) {
        if (step.roadName.contains(QStringLiteral("大街")) || step.roadName.contains(QStringLiteral("大道"))
            || step.roadName.contains(QStringLiteral("快速路")))
            onBig += step.distance;
    }
    QVERIFY2(onBig > 0.6 * route->distance, qPrintable(QString::number(onBig / route->distance)));
    QVERIFY(route->steps.size() < 14); // a few turns, no zigzag
}

void RoutePlannerTest::wayPointsAreDrivenThroughInOrder()
{
    const RoutePlace via{{39.9200, 116.4000}, QStringLiteral("途经点")};
    const std::optional<DrivingRoute> route = RoutePlanner::plan(kRouteStart, kDestination, {via});
    QVERIFY(route);
    QCOMPARE(route->wayPoints.size(), 1);
    QCOMPARE(route->wayPoints.first().name, via.name);
    int reachedAt = -1;
    for (int i = 0; i < route->steps.size(); ++i) {
        // The way point counts as reached where a step ends exactly on its map point; that step
        // may not be the last.
        if (same(route->steps[i].points.last(), MapGeometry::mapPointForCoordinate(via.location))) {
            reachedAt = i;
            break;
        }
    }
    QVERIFY(reachedAt >= 0 && reachedAt + 1 < route->steps.size());
    // The route is split there: one step arrives at the way point and the next leaves from it.
    QVERIFY(route->steps[reachedAt].entranceInstruction.endsWith(QStringLiteral("，到达途经点")));
    QVERIFY(route->steps[reachedAt + 1].entranceInstruction.startsWith(QStringLiteral("从途经点向")));
}

// A car around the crossing of a north-south street with the east-west street of the end, which
// lies 480 m east of the crossing: coming south before the crossing it goes on to it and turns left
// once; in the crossing, or on the end's street after turning into it, it drives straight to the end.
// Never back the way it came, never round a block.
void RoutePlannerTest::plansAroundACrossingOntoTheLastStreet_data()
{
    QTest::addColumn<QPointF>("start");     // metres east and south of the crossing
    QTest::addColumn<double>("heading");    // degrees clockwise from north; NaN: standing
    QTest::addColumn<QStringList>("words"); // each stretch's instruction up to its distance; %1 the
                                            // north-south street, %2 the end's street
    const double none = std::nan("");
    const QString south = QStringLiteral("从起点向南出发，沿%1行驶");
    const QString left = QStringLiteral("左转进入%2，行驶");
    const QString east = QStringLiteral("从起点向东出发，沿%2行驶");
    // South then left is expected only while the car is still north of the crossing; from the
    // crossing on, a single eastward stretch.
    QTest::newRow("60 m before, 22 m beside its street, heading south") << QPointF(-22, -60) << 180.0 << QStringList{south, left};
    QTest::newRow("12 m before, heading south") << QPointF(0, -12) << 180.0 << QStringList{south, left};
    QTest::newRow("12 m before, 22 m beside its street, heading south") << QPointF(-22, -12) << 180.0 << QStringList{south, left};
    QTest::newRow("at the crossing, heading south") << QPointF(0, 0) << 180.0 << QStringList{east};
    QTest::newRow("in the crossing, 6 m past it, heading south") << QPointF(3, 6) << 185.0 << QStringList{east};
    QTest::newRow("at the crossing, heading east") << QPointF(0, 0) << 90.0 << QStringList{east};
    QTest::newRow("turned 22 m short of the crossing, heading east") << QPointF(-22, -2) << 90.0 << QStringList{east};
    QTest::newRow("in the crossing, 2 m beside the end's street, heading east") << QPointF(0, -2) << 80.0 << QStringList{east};
    QTest::newRow("8 m after, heading east") << QPointF(8, -2) << 90.0 << QStringList{east};
    QTest::newRow("30 m after, heading east") << QPointF(30, 3) << 95.0 << QStringList{east};
    QTest::newRow("standing in the crossing, 2 m beside the end's street") << QPointF(0, -2) << none << QStringList{east};
    QTest::newRow("standing 30 m after") << QPointF(30, 3) << none << QStringList{east};
}

void RoutePlannerTest::plansAroundACrossingOntoTheLastStreet()
{
    QFETCH(QPointF, start);
    QFETCH(double, heading);
    QFETCH(QStringList, words);
    const MapPoint near = MapGeometry::mapPointForCoordinate(kRouteStart.location);
    const double perMeter = MapGeometry::mapPointsPerMeterAtLatitude(kRouteStart.location.latitude);
    // Grid line indices at the start's x and y; their positions form the crossing that the offsets
    // are measured from.
    const qint64 i = StreetGrid::lineIndexAt(near.x), j = StreetGrid::lineIndexAt(near.y);
    const MapPoint crossing{StreetGrid::linePosition(i), StreetGrid::linePosition(j)};
    // start.x is metres east and start.y metres south, scaled to map units by perMeter at the
    // start's latitude, so map y grows southward here.
    const MapPoint from{crossing.x + start.x() * perMeter, crossing.y + start.y() * perMeter};
    // The end lies 480 m east of the crossing and 1 m south of it, on the end's street j.
    const MapPoint to{crossing.x + 480 * perMeter, crossing.y + 1 * perMeter};
    const std::optional<double> moving = std::isnan(heading) ? std::nullopt : std::optional<double>(heading);
    const std::optional<DrivingRoute> route = RoutePlanner::plan({MapGeometry::coordinateForMapPoint(from), QString()},
                                                                 {MapGeometry::coordinateForMapPoint(to), QString()}, {}, moving);
    QVERIFY(route);

    QStringList said;
    for (const DrivingStep &step : route->steps)
        said << step.entranceInstruction;
    QStringList expected;
    for (int k = 0; k < words.size(); ++k) {
        // Each template gets the street names of lines i and j, then the route's own distance for
        // that step, and the last one the arrival phrase. A missing step falls back to 0 m, and
        // the list comparison then fails on length.
        expected << QString(words[k]).replace(QStringLiteral("%1"), StreetGrid::name(true, i)).replace(QStringLiteral("%2"), StreetGrid::name(false, j))
                + RoutePlanner::distanceText(k < route->steps.size() ? route->steps[k].distance : 0)
                + (k + 1 == words.size() ? QStringLiteral("，到达终点") : QString());
    }
    QCOMPARE(said, expected);
    // No way round: along the streets no longer than the way east and south to the end, give or
    // take the few metres from the car to its street's line and back into the crossing.
    const double blocks = (std::abs(to.x - from.x) + std::abs(to.y - from.y)) / perMeter;
    QVERIFY2(route->distance <= blocks + 15, qPrintable(QStringLiteral("%1 m for %2 m").arg(route->distance).arg(blocks)));
    QVERIFY(same(route->steps.first().points.first(), from));
    QVERIFY(same(route->steps.last().points.last(), to));
}

void RoutePlannerTest::noRouteBetween_data()
{
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("lng");
    QTest::newRow("the same place") << kRouteStart.location.latitude << kRouteStart.location.longitude;
    // 0.000018 degrees of latitude is about two metres, too short for a route.
    QTest::newRow("two metres away") << kRouteStart.location.latitude + 0.000018 << kRouteStart.location.longitude;
    QTest::newRow("another province") << 23.1291 << 113.2644;
    // Latitude 95 lies outside ±90.
    QTest::newRow("no latitude") << 95.0 << 116.4;
    QTest::newRow("not a number") << std::nan("") << 116.4;
}

void RoutePlannerTest::noRouteBetween()
{
    QFETCH(double, lat);
    QFETCH(double, lng);
    QVERIFY(!RoutePlanner::plan(kRouteStart, {{lat, lng}, QString()}));
}

void RoutePlannerTest::distanceText_data()
{
    QTest::addColumn<double>("meters");
    QTest::addColumn<QString>("text");
    // Under a kilometre the text is whole metres, at least 1. From a kilometre on it is kilometres
    // with one decimal, so 1549 m gives 1.5 and 12345 m gives 12.3.
    QTest::newRow("metres") << 320.4 << QStringLiteral("320米");
    QTest::newRow("under one metre") << 0.2 << QStringLiteral("1米");
    QTest::newRow("kilometres") << 1549.0 << QStringLiteral("1.5公里");
    QTest::newRow("far") << 12345.0 << QStringLiteral("12.3公里");
}

void RoutePlannerTest::distanceText()
{
    QFETCH(double, meters);
    QFETCH(QString, text);
    QCOMPARE(RoutePlanner::distanceText(meters), text);
}

void RoutePlannerTest::searchAnswersLaterOnTheMainThread()
{
    MapManager manager;
    // A key of 32 letters and digits, the form MapManager::start accepts.
    QVERIFY(manager.start(QStringLiteral("0123456789abcdefABCDEF0123456789")));
    RouteSearch search;
    Answers answers;
    search.setDelegate(&answers);
    QSignalSpy answered(&search, &RouteSearch::drivingRouteAnswered);
    // true means the search was queued; its answer comes later.
    QVERIFY(search.drivingSearch({kRouteStart, kDestination, {}, 1}));
    QCOMPARE(answers.errors.size(), 0); // never inside the call
    QCOMPARE(search.pendingSearches(), 1);
    QTRY_COMPARE(answers.errors.size(), 1);
    QCOMPARE(answers.errors.first(), int(RouteSearch::NoError));
    QCOMPARE(answers.results.first().routes.size(), 1);
    QCOMPARE(search.pendingSearches(), 0);

    // A route the planner cannot find comes back with its error and no route.
    QVERIFY(search.drivingSearch({kRouteStart, kRouteStart, {}, 1}));
    QTRY_COMPARE(answers.errors.size(), 2);
    // A start equal to the end has no route and is answered with ResultNotFound.
    QCOMPARE(answers.errors.last(), int(RouteSearch::ResultNotFound));
    QVERIFY(answers.results.last().routes.isEmpty());

    // With the delegate gone the answer reaches nobody.
    QVERIFY(search.drivingSearch({kRouteStart, kDestination, {}, 0}));
    // The delegate is cleared before the event loop runs, so the queued answer still emits
    // drivingRouteAnswered but calls no delegate.
    search.setDelegate(nullptr);
    QTRY_COMPARE(answered.size(), 3);
    QCOMPARE(answers.errors.size(), 2);
}

void RoutePlannerTest::searchWithoutAStartedKitAnswersKeyError()
{
    // Slots run in declaration order, so this test runs before searchAnswersLaterOnTheMainThread
    // starts the kit; the started state is process-wide, hence the skip.
    if (MapManager::isStarted())
        QSKIP("the kit was started earlier in this process");
    RouteSearch search;
    QSignalSpy answered(&search, &RouteSearch::drivingRouteAnswered);
    QVERIFY(search.drivingSearch({kRouteStart, kDestination, {}, 1}));
    QTRY_COMPARE(answered.size(), 1);
    // The signal's second argument is the error code.
    QCOMPARE(answered.first().at(1).toInt(), int(RouteSearch::KeyError));
}

void RoutePlannerTest::searchRefusesPlacesThatAreNone()
{
    RouteSearch search;
    // Longitude 200 and a NaN way point are refused at once: drivingSearch returns false and
    // nothing is queued, even without a started kit.
    QVERIFY(!search.drivingSearch({kRouteStart, {{0, 200}, QString()}, {}, 1}));
    QVERIFY(!search.drivingSearch({kRouteStart, kDestination, {{{std::nan(""), 0}, QString()}}, 1}));
    QCOMPARE(search.pendingSearches(), 0);
}

QTEST_GUILESS_MAIN(RoutePlannerTest)
#include "tst_routeplanner.moc"
