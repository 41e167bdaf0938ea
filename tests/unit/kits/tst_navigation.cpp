// The navigation kit: planning over a node list and its answers, and the guidance window that
// follows the route from the position source and speaks.
#include "Application.h"
#include "Clock.h"
#include "MapView.h"
#include "LocationService.h"
#include "MapManager.h"
#include "NavigationGuideWindow.h"
#include "NavigationManager.h"
#include "NavigationServices.h"
#include "NmeaLog.h"
#include "PaintCounter.h"
#include "PhoneScreen.h"
#include "PhoneWindow.h"
#include "RecordingAudioPlayer.h"
#include "RecordingSpeechEngine.h"
#include "StreetGrid.h"
#include "TestHome.h"
#include "UiTest.h"
#include "ViewController.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>

namespace {
const char kKey[] = "0123456789abcdefABCDEF0123456789";
const MapCoordinate kDriver{39.9087, 116.3975};
const MapCoordinate kPickup{39.9200, 116.4150};

class PlanAnswers : public QObject, public NaviRoutePlanDelegate, public NaviUIDelegate {
public:
    QStringList seen;
    QList<int> codes;
    int exits = 0;
    void routePlanDidFinished(const QVariantMap &) override { seen << QStringLiteral("finished"); }
    void routePlanDidFailedWithError(const NaviError &error, const QVariantMap &) override
    {
        seen << QStringLiteral("failed");
        codes << error.code;
    }
    void routePlanDidUserCanceled(const QVariantMap &) override { seen << QStringLiteral("cancelled"); }
    void onExitNaviUI(const QVariantMap &) override { ++exits; }
};

// The app's state changes as its delegate is told them.
class StateSteps : public ApplicationDelegate {
public:
    QStringList steps;
    void applicationWillResignActive(Application *) override { steps << QStringLiteral("resign"); }
    void applicationDidBecomeActive(Application *) override { steps << QStringLiteral("active"); }
    void applicationDidEnterBackground(Application *) override { steps << QStringLiteral("background"); }
};

RoutePlanNode node(MapCoordinate c, int type = 1) { return {{c.longitude, c.latitude, type}}; }

// A fix of the demo drive: where, and the course over ground in degrees.
struct DemoFix {
    MapCoordinate at;
    double course = 0;
};

// The demo drive's fixes, in order (the app's own log, one RMC sentence a second).
QVector<DemoFix> demoLoop()
{
    QFile file(QStringLiteral(":/nmea/beijing-loop.nmea"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QVector<DemoFix> fixes;
    auto degrees = [](const QByteArray &field, int width) { return field.left(width).toDouble() + field.mid(width).toDouble() / 60; };
    while (!file.atEnd()) {
        const QList<QByteArray> f = file.readLine().split(',');
        if (f.value(0) == "$GPRMC" && f.size() > 8)
            fixes.append({{degrees(f[3], 2), degrees(f[5], 3)}, f[8].toDouble()});
    }
    return fixes;
}

// The turn panel's words as one line, however the panel breaks them.
QString shownWords(const QLabel *label) { return label->text().remove(QLatin1Char('\n')); }

// Metres from a place to the nearest point of the route's line.
double metersFromRoute(const DrivingRoute &route, MapCoordinate c)
{
    const MapPoint p = MapGeometry::mapPointForCoordinate(c);
    double best = std::numeric_limits<double>::infinity();
    for (const DrivingStep &step : route.steps) {
        for (int k = 0; k + 1 < step.points.size(); ++k) {
            const MapPoint a = step.points[k], b = step.points[k + 1];
            const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
            const double t = len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0) : 0.0;
            best = std::min(best, std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y));
        }
    }
    return best / MapGeometry::mapPointsPerMeterAtLatitude(c.latitude);
}

// Metres from a map point to the nearest line of the street grid.
double metersFromStreet(MapPoint p)
{
    const double lane = StreetGrid::kLaneSpacing;
    const double off = std::min(std::abs(p.x - std::round(p.x / lane) * lane), std::abs(p.y - std::round(p.y / lane) * lane));
    return off / MapGeometry::mapPointsPerMeterAtLatitude(MapGeometry::coordinateForMapPoint(p).latitude);
}

// Where guidance shows the car.
MapPoint shownCar(const NavigationGuideWindow *window)
{
    const QGeoCoordinate c = window->mapView()->userLocation().coordinate();
    return MapGeometry::mapPointForCoordinate({c.latitude(), c.longitude()});
}

// A log of `fixes` fixes of the demo drive from its fix `from` on, round the loop, one a second.
QString writeLoopLog(QTemporaryDir &dir, const QVector<DemoFix> &loop, int from, int fixes)
{
    const QString path = dir.filePath(QStringLiteral("loop.nmea"));
    QFile log(path);
    if (!log.open(QIODevice::WriteOnly))
        return QString();
    for (int k = 0; k < fixes; ++k) {
        const DemoFix &fix = loop[(from + k) % loop.size()];
        log.write(NmeaLog::rmc(fix.at.latitude, fix.at.longitude, 8 * 3600 + k, fix.course));
    }
    return path;
}

// A log of one fix a second through these places.
QString writeLog(QTemporaryDir &dir, const QVector<MapCoordinate> &fixes)
{
    const QString path = dir.filePath(QStringLiteral("drive.nmea"));
    return NmeaLog::write(path, fixes) ? path : QString();
}
} // namespace

class NavigationTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void planningNeedsStartedServices();
    void planFailsWithItsCode_data();
    void planFailsWithItsCode();
    void planOverTwoNodesFinishes();
    void oneNodePlansFromTheOwnPosition();
    void cancelledPlanNeverFinishes();
    void guidanceSpeaksTheOpeningAndTheFirstInstruction();
    void guidanceFollowsTheDriverAndAnnouncesTurnsAndArrival();
    void guidancePlansAgainOffTheRoute();
    void driverEndsGuidance();
    void turnPanelShowsTheSideOfEachTurn_data();
    void turnPanelShowsTheSideOfEachTurn();
    void turnDistanceIsMeasuredFromTheDriver_data();
    void turnDistanceIsMeasuredFromTheDriver();
    void everyStretchShowsTheTurnAtItsEnd_data();
    void everyStretchShowsTheTurnAtItsEnd();
    void demoLoopKeepsToTheLastStreet_data();
    void demoLoopKeepsToTheLastStreet();
    void missedTurnShowsNoLaterStep_data();
    void missedTurnShowsNoLaterStep();
    void demoLoopGuidanceFollowsTheCar_data();
    void demoLoopGuidanceFollowsTheCar();
    void strayedFixesAreMatchedToTheStreet_data();
    void strayedFixesAreMatchedToTheStreet();
    void demoLoopArrivesAtPickupsOnItsStreets_data();
    void demoLoopArrivesAtPickupsOnItsStreets();
    void pinsShowBesideTheTurnPanel_data();
    void pinsShowBesideTheTurnPanel();
    void guidanceKeepsTheAppActiveAndHandsTheFocusBack_data();
    void guidanceKeepsTheAppActiveAndHandsTheFocusBack();
    void phoneMapRestsUnderGuidance();

private:
    void planAndWait(const QVector<RoutePlanNode> &nodes, PlanAnswers &answers);
    TestHome home_;
    std::shared_ptr<RecordingSpeechEngine> engine_;
};

void NavigationTest::initTestCase()
{
    qputenv("QT_NMEA_PUSH_DELAY", "-1");
    qunsetenv("OUXUN_NMEA_FILE");
    RecordingAudioPlayer::install();
    engine_ = std::make_shared<RecordingSpeechEngine>();
    SpeechSynthesizer::setEngine(engine_);
}

void NavigationTest::init()
{
    engine_->clear();
    qunsetenv("OUXUN_NMEA_FILE");
}

void NavigationTest::cleanup()
{
    if (NavigationGuideWindow *w = NavigationManager::shared().guideWindow())
        w->endNavigation();
    Application::shared().reset();
    UiTest::processDeferredDeletes();
}

void NavigationTest::planAndWait(const QVector<RoutePlanNode> &nodes, PlanAnswers &answers)
{
    QVERIFY(NavigationManager::shared().startNaviRoutePlan(NavigationManager::PlanModeRecommended, nodes, {}, {}, &answers));
    QVERIFY(answers.seen.isEmpty()); // never inside the call
    QTRY_COMPARE(answers.seen.size(), 1);
}

void NavigationTest::planningNeedsStartedServices()
{
    QVERIFY(!NavigationServices::shared().isStarted());
    PlanAnswers answers;
    planAndWait({node(kDriver), node(kPickup)}, answers);
    QCOMPARE(answers.codes, QList<int>{NavigationManager::ErrorServicesNotStarted});

    MapManager manager;
    QVERIFY(manager.start(QString::fromLatin1(kKey)));
    QVERIFY(NavigationServices::shared().initServices(QString::fromLatin1(kKey)));
    NavigationServices::shared().startServicesAsync({}, {});
    QTRY_VERIFY(NavigationServices::shared().isStarted());
}

void NavigationTest::planFailsWithItsCode_data()
{
    QTest::addColumn<QVector<RoutePlanNode>>("nodes");
    QTest::addColumn<int>("code");
    QTest::newRow("no node") << QVector<RoutePlanNode>{} << int(NavigationManager::ErrorInvalidNodes);
    QTest::newRow("another frame") << QVector<RoutePlanNode>{node(kDriver), node(kPickup, 3)} << int(NavigationManager::ErrorInvalidNodes);
    QTest::newRow("no place") << QVector<RoutePlanNode>{node(kDriver), node({120, 500})} << int(NavigationManager::ErrorInvalidNodes);
    QTest::newRow("one node, no own position") << QVector<RoutePlanNode>{node(kPickup)} << int(NavigationManager::ErrorLocationUnavailable);
    QTest::newRow("the same place twice") << QVector<RoutePlanNode>{node(kPickup), node(kPickup)} << int(NavigationManager::ErrorNoRoute);
}

void NavigationTest::planFailsWithItsCode()
{
    QFETCH(QVector<RoutePlanNode>, nodes);
    QFETCH(int, code);
    PlanAnswers answers;
    planAndWait(nodes, answers);
    QCOMPARE(answers.seen, QStringList{QStringLiteral("failed")});
    QCOMPARE(answers.codes, QList<int>{code});
}

void NavigationTest::planOverTwoNodesFinishes()
{
    PlanAnswers answers;
    QVERIFY(!NavigationManager::shared().startNaviRoutePlan(7, {node(kDriver), node(kPickup)}, {}, {}, &answers));
    planAndWait({node(kDriver), node(kPickup)}, answers);
    QCOMPARE(answers.seen, QStringList{QStringLiteral("finished")});
    const std::optional<DrivingRoute> route = NavigationManager::shared().plannedRoute();
    QVERIFY(route);
    QCOMPARE(route->starting.location.latitude, kDriver.latitude);
    QCOMPARE(route->terminal.location.longitude, kPickup.longitude);
}

void NavigationTest::oneNodePlansFromTheOwnPosition()
{
    QTemporaryDir dir;
    const MapCoordinate here{39.9050, 116.3900};
    qputenv("OUXUN_NMEA_FILE", writeLog(dir, {here}).toUtf8());
    PlanAnswers answers;
    planAndWait({node(kPickup)}, answers);
    QCOMPARE(answers.seen, QStringList{QStringLiteral("finished")});
    const DrivingRoute route = *NavigationManager::shared().plannedRoute();
    QVERIFY(std::abs(route.starting.location.latitude - here.latitude) < 1e-6);
    QVERIFY(std::abs(route.starting.location.longitude - here.longitude) < 1e-6);
}

void NavigationTest::cancelledPlanNeverFinishes()
{
    PlanAnswers answers;
    QVERIFY(NavigationManager::shared().startNaviRoutePlan(1, {node(kDriver), node(kPickup)}, {}, {}, &answers));
    QVERIFY(NavigationManager::shared().isPlanning());
    NavigationManager::shared().cancelRoutePlan();
    QCOMPARE(answers.seen, QStringList{QStringLiteral("cancelled")});
    // The next plan may start at once, and only its own answer arrives.
    PlanAnswers next;
    planAndWait({node(kDriver), node(kPickup)}, next);
    QCOMPARE(next.seen, QStringList{QStringLiteral("finished")});
    QCOMPARE(answers.seen, QStringList{QStringLiteral("cancelled")});
}

void NavigationTest::guidanceSpeaksTheOpeningAndTheFirstInstruction()
{
    PlanAnswers answers;
    planAndWait({node(kDriver), node(kPickup)}, answers);
    QVERIFY(NavigationManager::shared().showNaviUI(NavigationManager::GuideTypeRealNavigation, &answers, true));
    NavigationGuideWindow *window = NavigationManager::shared().guideWindow();
    QVERIFY(window && window->isVisible());
    const QSize phone = PhoneScreen::main().size();
    QCOMPARE(window->size(), phone.transposed()); // landscape
    const DrivingRoute route = window->route();
    QTRY_COMPARE(engine_->texts().size(), 2);
    QVERIFY(engine_->texts().at(0).startsWith(QStringLiteral("开始导航，全程") + RoutePlanner::distanceText(route.distance)));
    QCOMPARE(engine_->texts().at(1), route.steps.first().entranceInstruction);
    QCOMPARE(qobject_cast<QLabel *>(UiTest::find(window, QStringLiteral("naviTurnDistance")))->text(),
             RoutePlanner::distanceText(route.steps.first().distance));
    QVERIFY(qobject_cast<QLabel *>(UiTest::find(window, QStringLiteral("naviRemaining")))->text().contains(RoutePlanner::distanceText(route.distance)));
    const QString folder = UiTest::screenshotFolder();
    QDir().mkpath(folder);
    QVERIFY(window->snapshot().save(folder + QStringLiteral("/kit-navigation-guide.png")));
    QVERIFY(!NavigationManager::shared().showNaviUI(5, &answers, true)); // an unknown guidance type
}

void NavigationTest::guidanceFollowsTheDriverAndAnnouncesTurnsAndArrival()
{
    ScopedManualClock clock;
    PlanAnswers answers;
    planAndWait({node(kDriver), node(kPickup)}, answers);
    const DrivingRoute route = *NavigationManager::shared().plannedRoute();
    QVERIFY(route.steps.size() >= 2);
    // A drive along the route, a fix every 40 m or so.
    QVector<MapCoordinate> fixes;
    for (const DrivingStep &step : route.steps) {
        for (int k = 0; k + 1 < step.points.size(); ++k) {
            const MapPoint a = step.points[k], b = step.points[k + 1];
            const int parts = std::max(1, int(MapGeometry::metersBetweenMapPoints(a, b) / 40));
            for (int i = 0; i < parts; ++i)
                fixes << MapGeometry::coordinateForMapPoint({a.x + (b.x - a.x) * i / parts, a.y + (b.y - a.y) * i / parts});
        }
    }
    fixes << route.terminal.location;
    QTemporaryDir dir;
    qputenv("OUXUN_NMEA_FILE", writeLog(dir, fixes).toUtf8());
    QVERIFY(NavigationManager::shared().showNaviUI(0, &answers, true));
    NavigationGuideWindow *window = NavigationManager::shared().guideWindow();
    for (int i = 1; i < fixes.size() && !window->hasArrived(); ++i)
        clock->advance(1.0);
    QVERIFY(window->hasArrived());
    QCOMPARE(window->currentStep(), int(route.steps.size()) - 1);
    const QStringList spoken = window->spokenTexts();
    // Every turn was announced once, before it (close turns in one sentence), and the arrival last.
    QStringList announced;
    for (const QString &s : spoken) {
        if (!s.startsWith(QStringLiteral("前方")))
            continue;
        const QStringList parts = s.split(QStringLiteral("，"));
        announced << parts.at(1);
        for (int k = 2; k < parts.size(); ++k) {
            QVERIFY(parts.at(k).startsWith(QStringLiteral("随后")));
            announced << parts.at(k).mid(2);
        }
    }
    QStringList turns;
    for (int i = 1; i < route.steps.size(); ++i)
        turns << route.steps[i].entranceInstruction.section(QStringLiteral("，"), 0, 0);
    QCOMPARE(announced, turns);
    QCOMPARE(spoken.last(), QStringLiteral("已到达目的地附近，本次导航结束"));
    QVERIFY(std::abs(window->mapView()->centerCoordinate().latitude - route.terminal.location.latitude) < 0.001);
    QCOMPARE(qobject_cast<QLabel *>(UiTest::find(window, QStringLiteral("naviTurnDistance")))->text(), QStringLiteral("已到达"));
}

void NavigationTest::guidancePlansAgainOffTheRoute()
{
    ScopedManualClock clock;
    PlanAnswers answers;
    planAndWait({node(kDriver), node(kPickup)}, answers);
    // The driver stays 400 m south of the start.
    const MapCoordinate away{kDriver.latitude - 0.0036, kDriver.longitude};
    QTemporaryDir dir;
    qputenv("OUXUN_NMEA_FILE", writeLog(dir, {away, away, away, away, away}).toUtf8());
    QVERIFY(NavigationManager::shared().showNaviUI(0, &answers, true));
    NavigationGuideWindow *window = NavigationManager::shared().guideWindow();
    QVERIFY(!window->isReplanning()); // one fix off the route
    QCOMPARE(window->shownTurn(), NavigationGuideWindow::TurnSign::Replanning);
    clock->advance(1.0);
    QVERIFY(window->isReplanning());
    QVERIFY(window->spokenTexts().contains(QStringLiteral("您已偏离路线，正在重新规划路线")));
    QTRY_VERIFY(!window->isReplanning());
    QVERIFY(std::abs(window->route().starting.location.latitude - away.latitude) < 1e-6);
    QVERIFY(window->spokenTexts().last().startsWith(QStringLiteral("已为您重新规划路线，从起点")));
}

void NavigationTest::driverEndsGuidance()
{
    PlanAnswers answers;
    planAndWait({node(kDriver), node(kPickup)}, answers);
    QVERIFY(NavigationManager::shared().showNaviUI(0, &answers, true));
    QPointer<NavigationGuideWindow> window = NavigationManager::shared().guideWindow();
    QSignalSpy ended(window.data(), &NavigationGuideWindow::ended);
    auto *exit = qobject_cast<QPushButton *>(UiTest::find(window, QStringLiteral("naviExitButton")));
    QVERIFY(exit);
    exit->click();
    QCOMPARE(ended.size(), 1);
    QCOMPARE(answers.exits, 1);
    QVERIFY(!window->isVisible());
    UiTest::processDeferredDeletes();
    QVERIFY(!window);
    QVERIFY(!NavigationManager::shared().guideWindow());
}

// Every pair of headings, in twelfths of a turn clockwise from north: the panel shows the arrow to
// the side the driver turns to, and the flag only at the end of the route.
void NavigationTest::turnPanelShowsTheSideOfEachTurn_data()
{
    using Sign = NavigationGuideWindow::TurnSign;
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<Sign>("sign");
    for (int from = 0; from < 12; ++from) {
        for (int to = 0; to < 12; ++to) {
            // Seen from above, a turn to the right turns the heading clockwise: the cross product of
            // the two headings (east, north) is negative.
            const double a = from * M_PI / 6, b = to * M_PI / 6;
            const double cross = std::sin(a) * std::cos(b) - std::cos(a) * std::sin(b);
            const double dot = std::cos(a - b);
            const Sign sign = std::abs(cross) < 1e-9 ? (dot > 0 ? Sign::Straight : Sign::TurnBack) : cross < 0 ? Sign::Right : Sign::Left;
            QTest::addRow("%d to %d", from, to) << from << to << sign;
        }
    }
}

void NavigationTest::turnPanelShowsTheSideOfEachTurn()
{
    using Sign = NavigationGuideWindow::TurnSign;
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(Sign, sign);
    // Two stretches of 300 m, the first heading `from`, the second `to`.
    const MapPoint start = MapGeometry::mapPointForCoordinate(kDriver);
    const double perMeter = MapGeometry::mapPointsPerMeterAtLatitude(kDriver.latitude);
    auto stretch = [&](MapPoint entrance, int direction) {
        DrivingStep step;
        step.entranceLocation = MapGeometry::coordinateForMapPoint(entrance);
        step.entranceInstruction = QStringLiteral("进入华威路，行驶300米");
        step.direction = direction;
        step.distance = 300;
        const double angle = direction * M_PI / 6; // map y grows southwards
        step.points = {entrance, {entrance.x + std::sin(angle) * 300 * perMeter, entrance.y - std::cos(angle) * 300 * perMeter}};
        return step;
    };
    DrivingRoute route;
    route.steps << stretch(start, from);
    route.steps << stretch(route.steps[0].points.last(), to);
    route.starting.location = kDriver;
    route.terminal.location = MapGeometry::coordinateForMapPoint(route.steps[1].points.last());
    route.distance = 600;
    route.duration = 60;

    NavigationGuideWindow turning(route, nullptr, false);
    QCOMPARE(turning.shownTurn(), sign);
    // On the last stretch only the end lies ahead.
    route.steps.removeFirst();
    NavigationGuideWindow ending(route, nullptr, false);
    QCOMPARE(ending.shownTurn(), Sign::End);
}

void NavigationTest::turnDistanceIsMeasuredFromTheDriver_data()
{
    QTest::addColumn<double>("drivenOn"); // metres the driver has gone along the first stretch; < 0: the other way
    QTest::newRow("where the route was planned") << 0.0;
    QTest::newRow("30 m on toward the turn") << 30.0;
    QTest::newRow("30 m the other way") << -30.0;
}

void NavigationTest::turnDistanceIsMeasuredFromTheDriver()
{
    QFETCH(double, drivenOn);
    ScopedManualClock clock;
    // The driver is on an east-west street, mid-block, 2 m beside its line as a GPS fix puts him.
    const MapPoint near = MapGeometry::mapPointForCoordinate(kDriver);
    const double perMeter = MapGeometry::mapPointsPerMeterAtLatitude(kDriver.latitude);
    const MapPoint start{(std::floor(near.x / StreetGrid::kLaneSpacing) + 0.5) * StreetGrid::kLaneSpacing,
                         StreetGrid::linePosition(StreetGrid::lineIndexAt(near.y)) - 2 * perMeter};
    const MapCoordinate from = MapGeometry::coordinateForMapPoint(start);
    PlanAnswers answers;
    planAndWait({node(from), node({from.latitude + 0.008, from.longitude + 0.004})}, answers);
    const DrivingRoute route = *NavigationManager::shared().plannedRoute();

    // The route begins at the driver and follows his street: its first manoeuvre is a real turn,
    // not the two metres onto the street's line.
    const DrivingStep &first = route.steps.first();
    QVERIFY(std::abs(first.points.first().x - start.x) < 1e-6 && std::abs(first.points.first().y - start.y) < 1e-6);
    QVERIFY2(first.direction == 3 || first.direction == 9, qPrintable(first.entranceInstruction));
    QVERIFY2(first.distance > 50, qPrintable(first.entranceInstruction));
    QVERIFY(route.steps.size() >= 2);

    const double east = first.direction == 3 ? drivenOn : -drivenOn;
    const MapCoordinate driver = MapGeometry::coordinateForMapPoint({start.x + east * perMeter, start.y});
    QTemporaryDir dir;
    qputenv("OUXUN_NMEA_FILE", writeLog(dir, {driver, driver, driver}).toUtf8());
    QVERIFY(NavigationManager::shared().showNaviUI(0, &answers, true));
    NavigationGuideWindow *window = NavigationManager::shared().guideWindow();
    clock->advance(1.0);
    // From the driver to the turn along the route: what is left of the first stretch, or the way
    // back to its start and all of it; the two metres from the fix to the street's line are the
    // fix's stray, not road the driver has to drive.
    const double expected = first.distance - MapGeometry::metersBetweenMapPoints(first.points[0], first.points[1]) - drivenOn;
    const QString shown = qobject_cast<QLabel *>(UiTest::find(window, QStringLiteral("naviTurnDistance")))->text();
    QVERIFY2(shown.endsWith(QStringLiteral("米")) && std::abs(shown.chopped(1).toDouble() - expected) <= 1.5,
             qPrintable(shown + QStringLiteral(" for ") + QString::number(expected)));
    QCOMPARE(shownWords(qobject_cast<QLabel *>(UiTest::find(window, QStringLiteral("naviTurnText")))),
             QStringLiteral("后") + route.steps[1].entranceInstruction.section(QStringLiteral("，"), 0, 0));
}

// Routes from mid-block on an east-west street, heading east, to an end on that street ahead, just
// beside it, beside a crossing, off the street, each straight on or beyond a turn: each stretch says
// its manoeuvre, the panel on it shows the sign and the words of the turn at its end, and the last
// stretch, which reaches the end, shows the end.
void NavigationTest::everyStretchShowsTheTurnAtItsEnd_data()
{
    using Sign = NavigationGuideWindow::TurnSign;
    QTest::addColumn<QPoint>("crossing");  // lanes east and south of the start's block corner
    QTest::addColumn<QPointF>("offset");   // metres east and south of that crossing
    QTest::addColumn<QStringList>("words"); // each stretch's instruction up to its distance; %1 the
                                            // start's street, %2 the crossing's north-south street
    QTest::addColumn<QList<Sign>>("signs");
    const QString along = QStringLiteral("从起点向东出发，沿%1行驶");
    QTest::newRow("on the street's line ahead") << QPoint(4, 0) << QPointF(45, 0) << QStringList{along} << QList<Sign>{Sign::End};
    QTest::newRow("on the street, 2 cm off its line")
        << QPoint(4, 0) << QPointF(45, 0.02) << QStringList{along} << QList<Sign>{Sign::End};
    QTest::newRow("2 m beside the street") << QPoint(4, 0) << QPointF(45, -2) << QStringList{along} << QList<Sign>{Sign::End};
    QTest::newRow("15 m beside the street") << QPoint(4, 0) << QPointF(45, 15) << QStringList{along} << QList<Sign>{Sign::End};
    QTest::newRow("beside a crossing ahead") << QPoint(4, 0) << QPointF(1, -3) << QStringList{along} << QList<Sign>{Sign::End};
    QTest::newRow("beside a crossing after a turn")
        << QPoint(3, -2) << QPointF(3, 2) << QStringList{along, QStringLiteral("左转进入%2，行驶")} << QList<Sign>{Sign::Left, Sign::End};
    QTest::newRow("40 m off the street") << QPoint(4, 0) << QPointF(45, 40) << QStringList{along} << QList<Sign>{Sign::End};
    QTest::newRow("40 m off the street after a turn")
        << QPoint(3, -2) << QPointF(-40, 45) << QStringList{along, QStringLiteral("左转进入%2，行驶")} << QList<Sign>{Sign::Left, Sign::End};
}

void NavigationTest::everyStretchShowsTheTurnAtItsEnd()
{
    using Sign = NavigationGuideWindow::TurnSign;
    QFETCH(QPoint, crossing);
    QFETCH(QPointF, offset);
    QFETCH(QStringList, words);
    QFETCH(QList<Sign>, signs);
    ScopedManualClock clock;
    const MapPoint near = MapGeometry::mapPointForCoordinate(kDriver);
    const double perMeter = MapGeometry::mapPointsPerMeterAtLatitude(kDriver.latitude);
    const qint64 i0 = StreetGrid::lineIndexAt(near.x), j0 = StreetGrid::lineIndexAt(near.y);
    const MapPoint start{StreetGrid::linePosition(i0) + 0.4 * StreetGrid::kLaneSpacing, StreetGrid::linePosition(j0)};
    const MapPoint end{StreetGrid::linePosition(i0 + crossing.x()) + offset.x() * perMeter,
                       StreetGrid::linePosition(j0 + crossing.y()) + offset.y() * perMeter};
    PlanAnswers answers;
    planAndWait({node(MapGeometry::coordinateForMapPoint(start)), node(MapGeometry::coordinateForMapPoint(end))}, answers);
    const DrivingRoute route = *NavigationManager::shared().plannedRoute();

    QStringList said;
    for (const DrivingStep &step : route.steps)
        said << step.entranceInstruction;
    QCOMPARE(route.steps.size(), words.size());
    for (int i = 0; i < words.size(); ++i) {
        const bool last = i + 1 == words.size();
        const QString expected = QString(words[i])
                                     .replace(QStringLiteral("%1"), StreetGrid::name(false, j0))
                                     .replace(QStringLiteral("%2"), StreetGrid::name(true, i0 + crossing.x()))
            + RoutePlanner::distanceText(route.steps[i].distance) + (last ? QStringLiteral("，到达终点") : QString());
        QCOMPARE(route.steps[i].entranceInstruction, expected);
    }

    // On each stretch, a few metres after its entrance.
    QVector<MapCoordinate> fixes;
    for (const DrivingStep &step : route.steps) {
        const MapPoint a = step.points[0], b = step.points[1];
        const double t = 3 * perMeter / std::hypot(b.x - a.x, b.y - a.y);
        fixes << MapGeometry::coordinateForMapPoint({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t});
    }
    QTemporaryDir dir;
    qputenv("OUXUN_NMEA_FILE", writeLog(dir, fixes).toUtf8());
    QVERIFY(NavigationManager::shared().showNaviUI(0, &answers, true));
    NavigationGuideWindow *window = NavigationManager::shared().guideWindow();
    const auto *turnText = qobject_cast<QLabel *>(UiTest::find(window, QStringLiteral("naviTurnText")));
    for (int i = 0; i < signs.size(); ++i) {
        for (int tick = 0; tick < 3 && window->currentStep() < i; ++tick)
            clock->advance(1.0);
        QCOMPARE(window->currentStep(), i);
        QVERIFY(!window->hasArrived());
        QCOMPARE(window->shownTurn(), signs[i]);
        const QString expected = i + 1 < signs.size() ? QStringLiteral("后") + said[i + 1].section(QStringLiteral("，"), 0, 0)
                                                      : QStringLiteral("后到达终点");
        QCOMPARE(shownWords(turnText), expected);
    }
}

// The demo drive comes south and turns east onto the street of a pickup 500 m ahead of the turn.
// Guidance opened at some point of that sets off the way the car drives; once the car drives east
// on the pickup's street, the panel shows the end ahead (or, before the car is through the
// crossing, the turn it is making), the distance left only shrinks, and the route is never
// planned again.
void NavigationTest::demoLoopKeepsToTheLastStreet_data()
{
    QTest::addColumn<int>("from"); // the fix of the demo drive at which guidance opens
    QTest::newRow("coming south, 250 m before the turn") << 380;
    QTest::newRow("coming south, 70 m before the turn") << 398;
    QTest::newRow("coming south, 20 m before the turn") << 403;
    QTest::newRow("at the turn") << 0;
    QTest::newRow("just after the turn") << 2;
}

void NavigationTest::demoLoopKeepsToTheLastStreet()
{
    QFETCH(int, from);
    ScopedManualClock clock;
    const QVector<DemoFix> loop = demoLoop();
    QCOMPARE(loop.size(), 405);
    const MapCoordinate pickup{39.908683, 116.41};
    const QString pickupStreet = StreetGrid::name(false, std::llround(MapGeometry::mapPointForCoordinate(pickup).y / StreetGrid::kLaneSpacing));
    QTemporaryDir dir;
    const int fixes = (60 - from + int(loop.size())) % int(loop.size()); // to well past the pickup
    qputenv("OUXUN_NMEA_FILE", writeLoopLog(dir, loop, from, fixes).toUtf8());

    // Planned from where the car is, the route sets off the way the car drives.
    PlanAnswers answers;
    planAndWait({node(loop[from].at), node(pickup)}, answers);
    const DrivingStep first = NavigationManager::shared().plannedRoute()->steps.first();
    QVERIFY2(first.direction == std::lround(loop[from].course / 30) % 12, qPrintable(first.entranceInstruction));
    QVERIFY(NavigationManager::shared().showNaviUI(0, &answers, true));
    NavigationGuideWindow *window = NavigationManager::shared().guideWindow();
    const auto *turnText = qobject_cast<QLabel *>(UiTest::find(window, QStringLiteral("naviTurnText")));
    const QStringList expected{QStringLiteral("后到达终点"), QStringLiteral("后左转进入") + pickupStreet};
    double left = std::numeric_limits<double>::infinity();
    int spoken = -1;
    for (int k = 0; k < fixes && !window->hasArrived(); ++k) {
        if (k > 0)
            clock->advance(1.0);
        QTRY_VERIFY(!window->isReplanning()); // a plan runs on a worker
        const int at = (from + k) % int(loop.size());
        if (loop[at].course != 90)
            continue; // not yet on the pickup's street
        if (spoken < 0)
            spoken = int(window->spokenTexts().size());
        const QString where = QStringLiteral("fix %1: ").arg(at) + shownWords(turnText) + QStringLiteral(", ")
            + QString::number(window->remainingDistance()) + QStringLiteral(" m left");
        QVERIFY2(window->hasArrived() || expected.contains(shownWords(turnText)), qPrintable(where));
        QVERIFY2(window->remainingDistance() <= left + 1, qPrintable(where));
        left = window->remainingDistance();
    }
    QVERIFY(window->hasArrived());
    QVERIFY(spoken >= 0);
    QVERIFY2(!window->spokenTexts().mid(spoken).contains(QStringLiteral("您已偏离路线，正在重新规划路线")),
             qPrintable(window->spokenTexts().join(QStringLiteral(" / "))));
}

// The car drives east along its street and goes straight on through the crossing where the route
// turns, at the speed of the row. From the first fix past the crossing on, the panel shows the turn
// it missed or that the route is being planned again, never a later step or the end, and nothing
// later is said; the route is planned again within 3 s, from where the car was then, setting off the
// way it drives; the car drives on meanwhile, and the new route's first distance counts from where
// the car is when the route comes in.
void NavigationTest::missedTurnShowsNoLaterStep_data()
{
    QTest::addColumn<double>("speed");      // metres a second
    QTest::addColumn<QPoint>("crossing");   // lanes east and south of the start's block corner
    QTest::addColumn<QPointF>("end");       // lanes east and south of that crossing
    QTest::addColumn<int>("steps");         // of the route as planned
    QTest::newRow("left turn to the end, 10 m/s") << 10.0 << QPoint(3, 0) << QPointF(0, -2.5) << 2;
    QTest::newRow("left turn to the end, 5 m/s") << 5.0 << QPoint(2, 0) << QPointF(0, -1.5) << 2;
    QTest::newRow("left turn to the end, 16 m/s") << 16.0 << QPoint(3, 0) << QPointF(0, -2.5) << 2;
    QTest::newRow("left turn, then another") << 10.0 << QPoint(1, 0) << QPointF(-3.5, -2) << 3;
}

void NavigationTest::missedTurnShowsNoLaterStep()
{
    using Sign = NavigationGuideWindow::TurnSign;
    QFETCH(double, speed);
    QFETCH(QPoint, crossing);
    QFETCH(QPointF, end);
    QFETCH(int, steps);
    ScopedManualClock clock;
    const MapPoint near = MapGeometry::mapPointForCoordinate(kDriver);
    const double perMeter = MapGeometry::mapPointsPerMeterAtLatitude(kDriver.latitude);
    const qint64 i0 = StreetGrid::lineIndexAt(near.x), j0 = StreetGrid::lineIndexAt(near.y);
    const MapPoint start{StreetGrid::linePosition(i0) + 0.5 * StreetGrid::kLaneSpacing, StreetGrid::linePosition(j0)};
    const MapPoint turn{StreetGrid::linePosition(i0 + crossing.x()), start.y};
    const MapCoordinate to = MapGeometry::coordinateForMapPoint(
        {turn.x + end.x() * StreetGrid::kLaneSpacing, turn.y + end.y() * StreetGrid::kLaneSpacing});
    // Straight east, a fix a second, well past the crossing.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("missed.nmea"));
    QFile log(path);
    QVERIFY(log.open(QIODevice::WriteOnly));
    QVector<MapPoint> fixes;
    for (int k = 0; k < 120; ++k) {
        fixes << MapPoint{start.x + k * speed * perMeter, start.y};
        const MapCoordinate at = MapGeometry::coordinateForMapPoint(fixes.last());
        log.write(NmeaLog::rmc(at.latitude, at.longitude, 8 * 3600 + k, 90.0));
    }
    log.close();
    qputenv("OUXUN_NMEA_FILE", path.toUtf8());
    PlanAnswers answers;
    planAndWait({node(MapGeometry::coordinateForMapPoint(start)), node(to)}, answers);
    const DrivingRoute route = *NavigationManager::shared().plannedRoute();
    QCOMPARE(route.steps.size(), steps);
    QCOMPARE(route.steps[0].points.last().x, turn.x);
    QVERIFY(NavigationManager::shared().showNaviUI(0, &answers, true));
    NavigationGuideWindow *window = NavigationManager::shared().guideWindow();
    const auto *distance = qobject_cast<QLabel *>(UiTest::find(window, QStringLiteral("naviTurnDistance")));
    const auto *turnText = qobject_cast<QLabel *>(UiTest::find(window, QStringLiteral("naviTurnText")));
    const QString missed = QStringLiteral("后") + route.steps[1].entranceInstruction.section(QStringLiteral("，"), 0, 0);
    const Sign missedSign = NavigationGuideWindow::turnSign(route.steps[0].direction, route.steps[1].direction);

    int k = 0;
    int past = -1; // the first fix past the crossing
    while (!window->isReplanning()) {
        QVERIFY2(k + 3 < fixes.size(), "never planned again");
        if (k > 0)
            clock->advance(1.0);
        if (past < 0 && fixes[k].x > turn.x + perMeter)
            past = k;
        if (past >= 0) {
            const QString where = QStringLiteral("%1 s past the crossing: ").arg(k - past) + distance->text() + shownWords(turnText);
            QVERIFY2(window->shownTurn() == Sign::Replanning || (window->shownTurn() == missedSign && shownWords(turnText) == missed),
                     qPrintable(where));
            QCOMPARE(window->currentStep(), 0);
        }
        ++k;
    }
    const int replannedAt = k - 1;
    QVERIFY2(replannedAt - past <= 3, qPrintable(QStringLiteral("planned again %1 s past the crossing").arg(replannedAt - past)));
    QCOMPARE(window->shownTurn(), Sign::Replanning);
    QVERIFY(!window->hasArrived());
    for (const QString &said : window->spokenTexts()) {
        for (int i = 2; i < route.steps.size(); ++i)
            QVERIFY2(!said.contains(route.steps[i].entranceInstruction.section(QStringLiteral("，"), 0, 0)), qPrintable(said));
        QVERIFY2(!said.contains(QStringLiteral("到达")) || said.startsWith(QStringLiteral("从起点")), qPrintable(said));
    }

    // The car drives on for two fixes before the new route comes in.
    clock->advance(2.0);
    QTRY_VERIFY(!window->isReplanning());
    const DrivingRoute replanned = window->route();
    QVERIFY(MapGeometry::metersBetweenMapPoints(MapGeometry::mapPointForCoordinate(replanned.starting.location), fixes[replannedAt]) < 1);
    QCOMPARE(replanned.steps.first().direction, 3); // setting off east, the way the car drives
    QVERIFY(window->shownTurn() != Sign::Replanning);
    const MapPoint car = fixes[replannedAt + 2];
    const double expected = MapGeometry::metersBetweenMapPoints(car, replanned.steps.first().points.last());
    QVERIFY2(std::abs(distance->text().chopped(1).toDouble() - expected) <= 1.5,
             qPrintable(distance->text() + QStringLiteral(" for ") + QString::number(expected)));
}

// The demo drive with the pickups of orders drivers took, guidance opened at points of the loop: the
// car follows its loop, not the route. At every fix, a turn or the end shows only while the car is
// on the route; from the first fix the car is off it, the route is planned again within 3 s; a new
// route counts its distance from the car; at the arrival the bottom line says so while the car drives
// on; the panel's words stand on at most two lines of the panel, none of them a lone character.
// Pictures at each screen size after the first missed turn, after the plan that follows, and at the
// arrival.
void NavigationTest::demoLoopGuidanceFollowsTheCar_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<MapCoordinate>("pickup");
    QTest::addColumn<int>("from");
    QTest::addColumn<bool>("arrives");
    // On the loop's eastern street, inside the loop and south of it, where the loop never comes, and
    // on the loop's southern street.
    const QList<MapCoordinate> pickups{{39.9150, 116.4166}, {39.91395, 116.4090}, {39.9080, 116.4120}, {39.908683, 116.41}};
    for (const QSize size : {QSize(320, 480), QSize(375, 667), QSize(414, 736)}) {
        for (int p = 0; p < pickups.size(); ++p) {
            for (const int from : {0, 150, 300})
                QTest::addRow("%dx%d, pickup %d, from fix %d", size.width(), size.height(), p + 1, from)
                    << size << pickups[p] << from << (p == 0 || p == 3);
        }
    }
}

void NavigationTest::demoLoopGuidanceFollowsTheCar()
{
    using Sign = NavigationGuideWindow::TurnSign;
    QFETCH(QSize, screen);
    QFETCH(MapCoordinate, pickup);
    QFETCH(int, from);
    QFETCH(bool, arrives);
    ScopedManualClock clock;
    const PhoneScreen usual = PhoneScreen::main();
    PhoneScreen::setMain(PhoneScreen(screen, 2));
    auto restore = qScopeGuard([&] { PhoneScreen::setMain(usual); });
    const QVector<DemoFix> loop = demoLoop();
    QTemporaryDir dir;
    const int fixes = int(loop.size());
    qputenv("OUXUN_NMEA_FILE", writeLoopLog(dir, loop, from, fixes).toUtf8());
    PlanAnswers answers;
    planAndWait({node(pickup)}, answers);
    QVERIFY(NavigationManager::shared().showNaviUI(0, &answers, true));
    NavigationGuideWindow *window = NavigationManager::shared().guideWindow();
    const auto *distance = qobject_cast<QLabel *>(UiTest::find(window, QStringLiteral("naviTurnDistance")));
    const auto *turnText = qobject_cast<QLabel *>(UiTest::find(window, QStringLiteral("naviTurnText")));
    const auto *remaining = qobject_cast<QLabel *>(UiTest::find(window, QStringLiteral("naviRemaining")));
    const QString pictures = UiTest::screenshotFolder() + QStringLiteral("/kit-navigation-loop-%1x%2-").arg(screen.width()).arg(screen.height());
    QDir().mkpath(UiTest::screenshotFolder());
    // The first picture of each moment at this size.
    auto save = [&](const QString &moment) {
        const QString file = pictures + moment + QStringLiteral(".png");
        if (!QFile::exists(file))
            QVERIFY(window->snapshot().save(file));
    };

    int offSince = -1; // the first fix of the car driving away from the route, while no plan has started since
    double lastOff = 0;
    int plans = 0;
    for (int k = 0; k < fixes; ++k) {
        if (k > 0)
            clock->advance(1.0);
        const MapCoordinate car = loop[(from + k) % loop.size()].at;
        const QString where = QStringLiteral("fix %1: ").arg((from + k) % fixes) + distance->text() + QLatin1Char(' ')
            + shownWords(turnText) + QStringLiteral(", ") + QString::number(metersFromRoute(window->route(), car)) + QStringLiteral(" m off");
        for (const QString &line : turnText->text().split(QLatin1Char('\n'))) {
            QVERIFY2(line.size() >= 2 && turnText->fontMetrics().horizontalAdvance(line) <= turnText->width(), qPrintable(where));
        }
        if (turnText->text().contains(QLatin1Char('\n')))
            save(QStringLiteral("two-lines"));
        if (window->hasArrived()) {
            QCOMPARE(remaining->text(), QStringLiteral("已到达目的地"));
            save(QStringLiteral("arrived"));
            continue;
        }
        if (window->isReplanning()) {
            save(QStringLiteral("missed"));
            ++plans;
            offSince = -1;
            lastOff = 0;
            // The car drives on for a fix before the new route comes in.
            clock->advance(1.0);
            ++k;
            QTRY_VERIFY(!window->isReplanning());
            // The car has driven on along the first stretch: the panel counts from where it is now,
            // not from where the route begins.
            const DrivingStep &first = window->route().steps.first();
            if (window->currentStep() == 0 && window->shownTurn() != Sign::Replanning && distance->text().endsWith(QStringLiteral("米"))
                && first.direction * 30 == int(loop[(from + k) % loop.size()].course)) {
                QVERIFY2(distance->text().chopped(1).toDouble() <= first.distance - 5,
                         qPrintable(QStringLiteral("fix %1: ").arg((from + k) % fixes) + distance->text()
                                    + QStringLiteral(" after a plan, of a first stretch of ") + QString::number(first.distance)));
                save(QStringLiteral("replanned"));
            }
            continue;
        }
        const double off = metersFromRoute(window->route(), car);
        if (window->shownTurn() != Sign::Replanning)
            QVERIFY2(off <= NavigationGuideWindow::kOffRouteDistance, qPrintable(where));
        // Driving away from the route: planned again within 3 s.
        if (off > 15 && off > lastOff + 5) {
            if (offSince < 0)
                offSince = k;
            QVERIFY2(k - offSince < 3, qPrintable(where + QStringLiteral(", leaving since fix %1").arg((from + offSince) % fixes)));
        } else {
            offSince = -1;
        }
        lastOff = off;
    }
    QCOMPARE(window->hasArrived(), arrives);
    QVERIFY(arrives || plans > 0);
}

// A drive on the streets, a fix a second at 10 m/s, each fix strayed 20 to 35 m to the side of the
// street (deterministic offsets), as fixes stray in a city: east along an expressway from mid-block
// and left at a crossing into a street north, or straight on through it. To a pickup on the street
// ahead, across it, at the crossing, or after the turn on the street or 25 m beside it, on the side
// the fixes stray to or the other: the route starts where the car is on its street; at every fix the
// car is shown on its street where it is, the distance left counts from there, nothing says the car
// left the route, and guidance arrives with the car beside the pickup. A car that goes straight on
// where the route turns sees the route planned again within 3 s of the crossing, from where it is on
// its street, the way it drives.
void NavigationTest::strayedFixesAreMatchedToTheStreet_data()
{
    QTest::addColumn<QPointF>("pickup"); // metres east and south of the crossing where the drive may turn
    QTest::addColumn<int>("strays");     // to the right of the car's way (1), to its left (-1), from side to side (0)
    QTest::addColumn<bool>("turns");     // at the crossing; else straight on
    const std::pair<const char *, QPointF> pickups[] = {
        {"on the street ahead", {-60, 0}},         {"across the street ahead", {-60, -15}},
        {"at the crossing", {2, -2}},               {"after the turn, on the street", {0, -200}},
        {"after the turn, 25 m beside the street", {25, -200}}};
    const std::pair<const char *, int> strays[] = {{"right", 1}, {"left", -1}, {"from side to side", 0}};
    for (const auto &[place, at] : pickups) {
        for (const auto &[side, stray] : strays)
            QTest::addRow("%s, strayed %s", place, side) << at << stray << true;
    }
    QTest::newRow("missed turn, strayed right") << QPointF(0, -200) << 1 << false;
    QTest::newRow("missed turn, strayed left") << QPointF(0, -200) << -1 << false;
}

void NavigationTest::strayedFixesAreMatchedToTheStreet()
{
    using Sign = NavigationGuideWindow::TurnSign;
    QFETCH(QPointF, pickup);
    QFETCH(int, strays);
    QFETCH(bool, turns);
    ScopedManualClock clock;
    const MapPoint near = MapGeometry::mapPointForCoordinate(kDriver);
    const double perMeter = MapGeometry::mapPointsPerMeterAtLatitude(kDriver.latitude);
    const qint64 i0 = StreetGrid::lineIndexAt(near.x), j0 = StreetGrid::lineIndexAt(near.y);
    const MapPoint start{StreetGrid::linePosition(i0) - 1.5 * StreetGrid::kLaneSpacing, StreetGrid::linePosition(j0)};
    const MapPoint crossing{StreetGrid::linePosition(i0 + 2), start.y};
    const MapPoint end{crossing.x + pickup.x() * perMeter, crossing.y + pickup.y() * perMeter};
    const double speed = 10;
    const double toCrossing = (crossing.x - start.x) / perMeter;
    // Where the car is, and its fixes: strayed to the side of its way.
    QVector<MapPoint> car;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("strayed.nmea"));
    QFile log(path);
    QVERIFY(log.open(QIODevice::WriteOnly));
    for (int k = 0; k < 90; ++k) {
        const double driven = k * speed;
        const bool north = turns && driven > toCrossing;
        car << (north ? MapPoint{crossing.x, crossing.y - (driven - toCrossing) * perMeter} : MapPoint{start.x + driven * perMeter, start.y});
        const double stray = (20 + (k * 7) % 16) * (strays != 0 ? strays : (k / 5) % 2 ? -1 : 1);
        const MapPoint fix = north ? MapPoint{car.last().x + stray * perMeter, car.last().y} : MapPoint{car.last().x, car.last().y + stray * perMeter};
        const MapCoordinate at = MapGeometry::coordinateForMapPoint(fix);
        log.write(NmeaLog::rmc(at.latitude, at.longitude, 8 * 3600 + k, north ? 0.0 : 90.0));
    }
    log.close();
    qputenv("OUXUN_NMEA_FILE", path.toUtf8());
    PlanAnswers answers;
    planAndWait({node(MapGeometry::coordinateForMapPoint(end))}, answers);
    QCOMPARE(answers.seen, QStringList{QStringLiteral("finished")});
    const DrivingRoute route = *NavigationManager::shared().plannedRoute();
    QVERIFY2(MapGeometry::metersBetweenMapPoints(MapGeometry::mapPointForCoordinate(route.starting.location), car[0]) < 0.5,
             qPrintable(QString::number(MapGeometry::metersBetweenMapPoints(MapGeometry::mapPointForCoordinate(route.starting.location), car[0]))));
    QCOMPARE(route.steps.size(), pickup.y() < -100 ? 2 : 1);
    QVERIFY(NavigationManager::shared().showNaviUI(0, &answers, true));
    NavigationGuideWindow *window = NavigationManager::shared().guideWindow();
    const auto *distance = qobject_cast<QLabel *>(UiTest::find(window, QStringLiteral("naviTurnDistance")));
    const auto *turnText = qobject_cast<QLabel *>(UiTest::find(window, QStringLiteral("naviTurnText")));

    int past = -1; // the first fix past the crossing, of a car going straight on
    for (int k = 0; k < car.size() && !window->hasArrived(); ++k) {
        if (k > 0)
            clock->advance(1.0);
        const QString where = QStringLiteral("fix %1: ").arg(k) + distance->text() + shownWords(turnText) + QStringLiteral(", ")
            + QString::number(window->remainingDistance()) + QStringLiteral(" m left, car shown ")
            + QString::number(MapGeometry::metersBetweenMapPoints(shownCar(window), car[k])) + QStringLiteral(" m from where it is");
        QVERIFY2(MapGeometry::metersBetweenMapPoints(shownCar(window), car[k]) <= 1, qPrintable(where));
        if (turns) {
            QVERIFY2(!window->isReplanning() && window->shownTurn() != Sign::Replanning, qPrintable(where));
            if (!window->hasArrived())
                QVERIFY2(std::abs(window->remainingDistance() - (route.distance - k * speed)) <= 3, qPrintable(where));
            else
                QVERIFY2(MapGeometry::metersBetweenMapPoints(car[k], end) <= 40, qPrintable(where));
            continue;
        }
        if (past < 0 && car[k].x > crossing.x + perMeter)
            past = k;
        if (past < 0) {
            QVERIFY2(window->shownTurn() != Sign::Replanning, qPrintable(where));
        } else if (window->isReplanning()) {
            QVERIFY2(k - past <= 3, qPrintable(where + QStringLiteral(", %1 s past the crossing").arg(k - past)));
            QVERIFY(window->spokenTexts().contains(QStringLiteral("您已偏离路线，正在重新规划路线")));
            QTRY_VERIFY(!window->isReplanning());
            const DrivingRoute again = window->route();
            // From where the car was on its street, east, the way it drives.
            const MapPoint from = MapGeometry::mapPointForCoordinate(again.starting.location);
            QVERIFY2(std::abs(from.y - start.y) < 0.5 * perMeter && MapGeometry::metersBetweenMapPoints(from, car[k]) < 0.5,
                     qPrintable(where));
            QCOMPARE(again.steps.first().direction, 3);
            return;
        } else {
            QVERIFY2(window->shownTurn() != Sign::End && window->currentStep() == 0, qPrintable(where));
        }
    }
    QVERIFY2(turns, "never planned again");
    QVERIFY(window->hasArrived());
    QCOMPARE(distance->text(), QStringLiteral("已到达"));
}

// The demo drive to a pickup on each side's street and at each of its corners, and to the pickups of
// orders drivers took beside its track, at each screen size: guidance opened some 440 m before along
// the loop, on the pickup's side, shows the car on its street at every fix, never says it left the
// route, its distance left only shrinks, and it arrives as the car reaches the pickup. Pictures
// along the street and at the arrival.
void NavigationTest::demoLoopArrivesAtPickupsOnItsStreets_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<MapCoordinate>("pickup");
    auto grid = [](double i, double j) { return MapGeometry::coordinateForMapPoint({i * StreetGrid::kLaneSpacing, j * StreetGrid::kLaneSpacing}); };
    // The loop's north-south streets are the lines 215835 and 215844, its east-west ones 99321 and 99329.
    const std::pair<const char *, MapCoordinate> pickups[] = {
        {"south side", grid(215839.5, 99329)}, {"south-east corner", grid(215844, 99329)},
        {"east side", grid(215844, 99325.5)},  {"north-east corner", grid(215844, 99321)},
        {"north side", grid(215839.5, 99321)}, {"north-west corner", grid(215835, 99321)},
        {"west side", grid(215835, 99325.5)},  {"south-west corner", grid(215835, 99329)},
        {"east side, at a street", {39.91395, 116.41663}}, {"east side, 2 m beside", {39.9150, 116.4166}},
        {"west side, 3 m beside", {39.9110, 116.4043}}};
    for (const QSize size : {QSize(320, 480), QSize(375, 667), QSize(414, 736)}) {
        for (const auto &[name, at] : pickups)
            QTest::addRow("%dx%d, %s", size.width(), size.height(), name) << size << at;
    }
}

void NavigationTest::demoLoopArrivesAtPickupsOnItsStreets()
{
    using Sign = NavigationGuideWindow::TurnSign;
    QFETCH(QSize, screen);
    QFETCH(MapCoordinate, pickup);
    ScopedManualClock clock;
    const PhoneScreen usual = PhoneScreen::main();
    PhoneScreen::setMain(PhoneScreen(screen, 2));
    auto restore = qScopeGuard([&] { PhoneScreen::setMain(usual); });
    const QVector<DemoFix> loop = demoLoop();
    const int fixes = int(loop.size());
    // The fix where the car passes the pickup, and the one some 440 m before it.
    int level = 0;
    for (int k = 1; k < fixes; ++k) {
        if (MapGeometry::geodesicDistance(loop[k].at, pickup) < MapGeometry::geodesicDistance(loop[level].at, pickup))
            level = k;
    }
    const int from = (level - 45 + fixes) % fixes;
    QTemporaryDir dir;
    qputenv("OUXUN_NMEA_FILE", writeLoopLog(dir, loop, from, 60).toUtf8());
    PlanAnswers answers;
    planAndWait({node(pickup)}, answers);
    QVERIFY(NavigationManager::shared().showNaviUI(0, &answers, true));
    NavigationGuideWindow *window = NavigationManager::shared().guideWindow();
    const auto *distance = qobject_cast<QLabel *>(UiTest::find(window, QStringLiteral("naviTurnDistance")));
    const auto *turnText = qobject_cast<QLabel *>(UiTest::find(window, QStringLiteral("naviTurnText")));
    const QString pictures = UiTest::screenshotFolder() + QStringLiteral("/kit-navigation-street-%1x%2-").arg(screen.width()).arg(screen.height());
    QDir().mkpath(UiTest::screenshotFolder());
    double left = std::numeric_limits<double>::infinity();
    for (int k = 0; k < 60 && !window->hasArrived(); ++k) {
        if (k > 0)
            clock->advance(1.0);
        const int at = (from + k) % fixes;
        const QString where = QStringLiteral("fix %1: ").arg(at) + distance->text() + shownWords(turnText) + QStringLiteral(", ")
            + QString::number(window->remainingDistance()) + QStringLiteral(" m left, ")
            + QString::number(MapGeometry::geodesicDistance(loop[at].at, pickup)) + QStringLiteral(" m from the pickup");
        QVERIFY2(metersFromStreet(shownCar(window)) <= 0.5, qPrintable(where));
        QVERIFY2(!window->isReplanning() && window->shownTurn() != Sign::Replanning, qPrintable(where));
        QVERIFY2(window->remainingDistance() <= left + 1, qPrintable(where));
        left = window->remainingDistance();
        if (window->hasArrived()) {
            QVERIFY2(MapGeometry::geodesicDistance(loop[at].at, pickup) <= 40, qPrintable(where));
            if (QTest::currentDataTag() == QStringLiteral("%1x%2, east side").arg(screen.width()).arg(screen.height()))
                QVERIFY(window->snapshot().save(pictures + QStringLiteral("arrived.png")));
        } else if (k == 30 && QTest::currentDataTag() == QStringLiteral("%1x%2, east side").arg(screen.width()).arg(screen.height())) {
            QVERIFY(window->snapshot().save(pictures + QStringLiteral("along.png")));
        }
    }
    QVERIFY2(window->hasArrived(), qPrintable(QStringLiteral("still %1 m to go").arg(window->remainingDistance())));
}

void NavigationTest::pinsShowBesideTheTurnPanel_data()
{
    QTest::addColumn<QSize>("screen");
    for (const QSize size : {QSize(320, 480), QSize(375, 667), QSize(414, 736)})
        QTest::addRow("%dx%d", size.width(), size.height()) << size;
}

// The driver runs east along his street to a pickup on it: at the start, 40 m before it and there,
// the end's pin and the driver's mark show whole in the map, clear of the turn panel over it.
void NavigationTest::pinsShowBesideTheTurnPanel()
{
    QFETCH(QSize, screen);
    ScopedManualClock clock;
    const PhoneScreen usual = PhoneScreen::main();
    PhoneScreen::setMain(PhoneScreen(screen, 2));
    auto restore = qScopeGuard([&] { PhoneScreen::setMain(usual); });
    const MapPoint near = MapGeometry::mapPointForCoordinate(kDriver);
    const double perMeter = MapGeometry::mapPointsPerMeterAtLatitude(kDriver.latitude);
    const MapPoint start{(std::floor(near.x / StreetGrid::kLaneSpacing) + 0.3) * StreetGrid::kLaneSpacing,
                         StreetGrid::linePosition(StreetGrid::lineIndexAt(near.y))};
    const MapPoint end{start.x + 480 * perMeter, start.y + 2 * perMeter};
    auto at = [](MapPoint p) { return MapGeometry::coordinateForMapPoint(p); };
    PlanAnswers answers;
    planAndWait({node(at(start)), node(at(end))}, answers);
    QTemporaryDir dir;
    qputenv("OUXUN_NMEA_FILE", writeLog(dir, {at(start), at({end.x - 40 * perMeter, start.y}), at(end)}).toUtf8());
    QVERIFY(NavigationManager::shared().showNaviUI(0, &answers, true));
    NavigationGuideWindow *window = NavigationManager::shared().guideWindow();
    MapView *map = window->mapView();
    const QRect panel = UiTest::find(window, QStringLiteral("naviTurnPanel"))->geometry().translated(-map->pos());
    QWidget *car = UiTest::find(map, QStringLiteral("userLocationMark"));
    AnnotationView *pin = map->viewForAnnotation(map->annotations().value(0));
    QVERIFY(car && pin);
    auto shows = [&](QWidget *view) { return map->rect().contains(view->geometry()) && !view->geometry().intersects(panel); };
    auto text = [](QRect r) { return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()); };
    const QStringList moments{QStringLiteral("start"), QStringLiteral("40 m before"), QStringLiteral("there")};
    for (int fix = 0; fix < moments.size(); ++fix) {
        clock->advance(fix == 0 ? MapView::kAnimationDuration + 0.05 : 1.0);
        const QString where = moments[fix] + QStringLiteral(": car ") + text(car->geometry()) + QStringLiteral(", pin ")
            + text(pin->geometry()) + QStringLiteral(", panel ") + text(panel);
        QVERIFY2(car->isVisible() && shows(car), qPrintable(where));
        if (fix > 0)
            QVERIFY2(shows(pin), qPrintable(where));
    }
    QVERIFY(window->hasArrived());
    QDir().mkpath(UiTest::screenshotFolder());
    QVERIFY(window->snapshot().save(UiTest::screenshotFolder()
                                    + QStringLiteral("/kit-navigation-arrived-%1x%2.png").arg(screen.width()).arg(screen.height())));
}

void NavigationTest::guidanceKeepsTheAppActiveAndHandsTheFocusBack_data()
{
    QTest::addColumn<bool>("closeWindow");
    QTest::newRow("退出导航") << false;
    QTest::newRow("window closed") << true;
}

void NavigationTest::guidanceKeepsTheAppActiveAndHandsTheFocusBack()
{
    QFETCH(bool, closeWindow);
    PhoneWindow phone;
    auto *screen = new ViewController;
    auto *fare = new QLineEdit(screen);
    fare->setGeometry(20, 100, 200, 40);
    phone.setRootViewController(screen);
    StateSteps steps;
    Application &app = Application::shared();
    app.reset();
    app.setDelegate(&steps);
    app.launch(&phone);
    QVERIFY(QTest::qWaitForWindowActive(&phone));
    QTRY_COMPARE(app.applicationState(), Application::State::Active);
    steps.steps.clear();

    PlanAnswers answers;
    planAndWait({node(kDriver), node(kPickup)}, answers);
    QVERIFY(NavigationManager::shared().showNaviUI(0, &answers, true));
    QPointer<NavigationGuideWindow> guide = NavigationManager::shared().guideWindow();
    QVERIFY(QTest::qWaitForWindowActive(guide.data()));
    QCoreApplication::processEvents(); // the state follows the focus on the next turn
    QCOMPARE(app.applicationState(), Application::State::Active);

    if (closeWindow)
        guide->close();
    else
        QVERIFY(UiTest::click(UiTest::find(guide, QStringLiteral("naviExitButton"))));
    QCOMPARE(answers.exits, 1);
    QVERIFY(QTest::qWaitForWindowActive(&phone));
    QCoreApplication::processEvents();
    QCOMPARE(app.applicationState(), Application::State::Active);
    QCOMPARE(steps.steps, QStringList());
    // The fare field takes typing after navigating.
    fare->setFocus();
    QCOMPARE(QApplication::focusWidget(), fare);
}

// A map in the phone's window that follows the car paints nothing while guidance lies over the
// window, yet keeps up with the car; once guidance ends it shows the car where it is now, at once.
void NavigationTest::phoneMapRestsUnderGuidance()
{
    ScopedManualClock clock;
    PhoneWindow phone;
    auto *screen = new ViewController;
    auto *map = new MapView(screen);
    map->setGeometry(0, 100, 300, 300);
    map->setZoomLevel(16);
    map->setShowsUserLocation(true);
    map->setUserTrackingMode(MapView::UserTrackingMode::Follow);
    map->updateLocationData(QGeoPositionInfo(QGeoCoordinate(kDriver.latitude, kDriver.longitude), Clock::nowDateTime()));
    phone.setRootViewController(screen);
    phone.makeKeyAndVisible();
    QVERIFY(QTest::qWaitForWindowExposed(&phone));
    map->viewWillAppear();
    clock->advance(1);
    QCoreApplication::processEvents();

    MapManager manager;
    if (!NavigationServices::shared().isStarted()) {
        QVERIFY(manager.start(QString::fromLatin1(kKey)));
        QVERIFY(NavigationServices::shared().initServices(QString::fromLatin1(kKey)));
        NavigationServices::shared().startServicesAsync({}, {});
        QTRY_VERIFY(NavigationServices::shared().isStarted());
    }
    PlanAnswers answers;
    planAndWait({node(kDriver), node(kPickup)}, answers);
    QVERIFY(NavigationManager::shared().showNaviUI(0, &answers, true));
    QPointer<NavigationGuideWindow> guide = NavigationManager::shared().guideWindow();
    QVERIFY(QTest::qWaitForWindowExposed(guide.data()));
    QVERIFY(phone.isCovered());
    QCoreApplication::processEvents();

    int paints = 0;
    PaintCounter counter(map, &paints);
    MapCoordinate car = kDriver;
    for (int second = 0; second < 5; ++second) {
        car.longitude += 0.0001;
        map->updateLocationData(QGeoPositionInfo(QGeoCoordinate(car.latitude, car.longitude), Clock::nowDateTime()));
        QVERIFY(!map->isAnimating());
        for (int frame = 0; frame < 60; ++frame) {
            clock->advance(1.0 / 60);
            QCoreApplication::processEvents();
        }
    }
    QCOMPARE(paints, 0);
    QVERIFY(std::abs(map->centerCoordinate().longitude - car.longitude) < 1e-9);

    QVERIFY(UiTest::click(UiTest::find(guide, QStringLiteral("naviExitButton"))));
    QVERIFY(!phone.isCovered());
    QCoreApplication::processEvents();
    QCOMPARE(paints, 1);
    QVERIFY(!map->isAnimating());
    // The car's mark stands in the middle of the map, where the car is now.
    const QPointF mark = map->userLocationPoint();
    QVERIFY(std::abs(mark.x() - 150) < 1e-6 && std::abs(mark.y() - 150) < 1e-6);
    const QPointF drawn = QRectF(map->findChild<QWidget *>(QStringLiteral("userLocationMark"))->geometry()).center();
    QVERIFY2(QLineF(drawn, QPointF(150, 150)).length() <= 1, qPrintable(QStringLiteral("%1,%2").arg(drawn.x()).arg(drawn.y())));
}

QTEST_MAIN(NavigationTest)
#include "tst_navigation.moc"
