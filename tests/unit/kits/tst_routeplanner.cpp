// The map kit's driving routes: the local planner on the street grid and the asynchronous search.
#include "MapManager.h"
#include "RoutePlanner.h"
#include "RouteSearch.h"
#include "StreetGrid.h"

#include <QSignalSpy>
#include <QtTest>
#include <cmath>

namespace {
const RoutePlace kRouteStart{{39.9087, 116.3975}, QStringLiteral("起点")};
const RoutePlace kDestination{{39.9300, 116.4350}, QStringLiteral("终点")};

bool same(MapPoint a, MapPoint b) { return std::abs(a.x - b.x) < 1e-6 && std::abs(a.y - b.y) < 1e-6; }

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
        QVERIFY(std::abs(entrance.latitude - step.entranceLocation.latitude) < 1e-9);
        if (i > 0)
            QVERIFY(same(route->steps[i - 1].points.last(), step.points.first()));
        sum += step.distance;
    }
    QVERIFY(std::abs(sum - route->distance) < 1e-6);
    const double straight = MapGeometry::geodesicDistance(kRouteStart.location, kDestination.location);
    QVERIFY2(route->distance >= straight && route->distance <= 1.5 * straight + 500, qPrintable(QString::number(route->distance)));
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
        const int turn = ((step.direction - route->steps[i - 1].direction) % 12 + 12) % 12;
        const QString expected = turn == 3 ? QStringLiteral("右转") : turn == 9 ? QStringLiteral("左转") : QString();
        QVERIFY2(!expected.isEmpty(), "a step begins with a turn"); // straight on stays in one step
        QVERIFY2(step.entranceInstruction.startsWith(expected), qPrintable(step.entranceInstruction));
        if (!step.roadName.isEmpty())
            QVERIFY(step.entranceInstruction.contains(QStringLiteral("进入") + step.roadName));
        QVERIFY(step.entranceInstruction.contains(QStringLiteral("行驶") + RoutePlanner::distanceText(step.distance)));
    }
    // The same trip gives the same route.
    const std::optional<DrivingRoute> again = RoutePlanner::plan(kRouteStart, kDestination);
    QCOMPARE(again->steps.size(), route->steps.size());
    QCOMPARE(again->steps.last().entranceInstruction, route->steps.last().entranceInstruction);
}

void RoutePlannerTest::longRoutesTakeTheBigRoads()
{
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
        if (same(route->steps[i].points.last(), MapGeometry::mapPointForCoordinate(via.location))) {
            reachedAt = i;
            break;
        }
    }
    QVERIFY(reachedAt >= 0 && reachedAt + 1 < route->steps.size());
    QVERIFY(route->steps[reachedAt].entranceInstruction.endsWith(QStringLiteral("，到达途经点")));
    QVERIFY(route->steps[reachedAt + 1].entranceInstruction.startsWith(QStringLiteral("从途经点向")));
}

void RoutePlannerTest::noRouteBetween_data()
{
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("lng");
    QTest::newRow("the same place") << kRouteStart.location.latitude << kRouteStart.location.longitude;
    QTest::newRow("two metres away") << kRouteStart.location.latitude + 0.000018 << kRouteStart.location.longitude;
    QTest::newRow("another province") << 23.1291 << 113.2644;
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
    QVERIFY(manager.start(QStringLiteral("0123456789abcdefABCDEF0123456789")));
    RouteSearch search;
    Answers answers;
    search.setDelegate(&answers);
    QSignalSpy answered(&search, &RouteSearch::drivingRouteAnswered);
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
    QCOMPARE(answers.errors.last(), int(RouteSearch::ResultNotFound));
    QVERIFY(answers.results.last().routes.isEmpty());

    // With the delegate gone the answer reaches nobody.
    QVERIFY(search.drivingSearch({kRouteStart, kDestination, {}, 0}));
    search.setDelegate(nullptr);
    QTRY_COMPARE(answered.size(), 3);
    QCOMPARE(answers.errors.size(), 2);
}

void RoutePlannerTest::searchWithoutAStartedKitAnswersKeyError()
{
    if (MapManager::isStarted())
        QSKIP("the kit was started earlier in this process");
    RouteSearch search;
    QSignalSpy answered(&search, &RouteSearch::drivingRouteAnswered);
    QVERIFY(search.drivingSearch({kRouteStart, kDestination, {}, 1}));
    QTRY_COMPARE(answered.size(), 1);
    QCOMPARE(answered.first().at(1).toInt(), int(RouteSearch::KeyError));
}

void RoutePlannerTest::searchRefusesPlacesThatAreNone()
{
    RouteSearch search;
    QVERIFY(!search.drivingSearch({kRouteStart, {{0, 200}, QString()}, {}, 1}));
    QVERIFY(!search.drivingSearch({kRouteStart, kDestination, {{{std::nan(""), 0}, QString()}}, 1}));
    QCOMPARE(search.pendingSearches(), 0);
}

QTEST_GUILESS_MAIN(RoutePlannerTest)
#include "tst_routeplanner.moc"
