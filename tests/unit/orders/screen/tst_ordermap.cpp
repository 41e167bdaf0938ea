// The order screen's map: pins, the route and its markers, the first view, following and dragging
// with the 3-second pause, the card's distance line, and the navigation launch with its messages.
#include "Button.h"
#include "MapManager.h"
#include "MapView.h"
#include "NavigationGuideWindow.h"
#include "NavigationController.h"
#include "NavigationManager.h"
#include "NmeaLog.h"
#include "NavigationServices.h"
#include "OrderScreenTest.h"
#include "PanGestureRecognizer.h"
#include "QZBaseTableView.h"
#include "QZCancelOrderCell.h"
#include "QZGrabOrderDetailController.h"
#include "QZHighlightButton.h"
#include "QZOrderStatusView.h"
#include "QZRouteSearchView.h"
#include "RecordingSpeechEngine.h"
#include "RouteAnnotation.h"
#include "RouteSearch.h"
#include "TableView.h"
#include "UiTest.h"

#include <QFile>
#include <QJsonObject>
#include <QLabel>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtTest>
#include <algorithm>

using namespace OuxunOperator;

namespace {
// The tests treat this place as the order's pickup. Destinations, route points and driver
// positions are all given as offsets from it.
const MapCoordinate kPickup{39.915119, 116.403963};

// Whether the place is at the middle of the map, to a point and a half.
bool centredOn(MapView *map, MapCoordinate c)
{
    // Offset in widget points between where the coordinate falls on the map and the centre of the
    // map's rectangle; hypot turns it into a distance.
    const QPointF d = map->convertCoordinate(c) - QRectF(map->rect()).center();
    return std::hypot(d.x(), d.y()) < 1.5;
}

// Builds a step from `from` to `to` with three map points: the start, a point halfway in latitude
// at from's longitude, and the end.
DrivingStep stepAt(MapCoordinate from, MapCoordinate to, int direction)
{
    DrivingStep step;
    step.entranceLocation = from;
    step.entranceInstruction = QStringLiteral("向北行驶");
    step.direction = direction;
    step.points = {MapGeometry::mapPointForCoordinate(from),
                   MapGeometry::mapPointForCoordinate({(from.latitude + to.latitude) / 2, from.longitude}),
                   MapGeometry::mapPointForCoordinate(to)};
    return step;
}
} // namespace

class OrderMapTest : public OrderScreenTest {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void routeAnswerDrawsMarkersAndOneLine_data();
    void routeAnswerDrawsMarkersAndOneLine();
    void routeErrorLeavesTheMapEmpty();
    void stepArrowsTurnWithTheirDirection();
    void orderWithDestinationShowsPinsRouteAndDriver();
    void orderWithoutDestinationAsksForNoRoute();
    void pinsShowWholeInTheMap_data();
    void pinsShowWholeInTheMap();
    void followingPausesThreeSecondsAfterADrag();
    void pauseAndDragDieWithTheScreen();
    void distanceLine_data();
    void distanceLine();
    void noDistanceLineWithoutAPickup_data();
    void noDistanceLineWithoutAPickup();
    void chooser_data();
    void chooser();
    void guidanceSpeaksItsFirstInstruction();

private:
    QZGrabOrderDetailController *openOrder(qint64 id);
    void driverAt(const QVector<MapCoordinate> &fixes);
    // The order's destination as the screen's first load gets it (the operator picks one at random).
    void destinationAt(qint64 id, MapCoordinate end);
    std::unique_ptr<QTemporaryDir> logDir_;
};

void OrderMapTest::initTestCase()
{
    qputenv("QT_NMEA_PUSH_DELAY", "-1");
    const QString key = QStringLiteral("0123456789abcdefABCDEF0123456789");
    MapManager manager;
    // Map and navigation services are started once for the whole test case. QTRY_VERIFY keeps
    // running the event loop until the asynchronous start reports that it is done.
    QVERIFY(manager.start(key));
    NavigationServices::shared().initServices(key);
    NavigationServices::shared().startServicesAsync({}, {});
    QTRY_VERIFY(NavigationServices::shared().isStarted());
}

void OrderMapTest::init()
{
    setUpScreenTest();
    // Each test gets a fresh temporary directory for its position logs. Resetting the pointer
    // removes the previous directory with its files.
    logDir_ = std::make_unique<QTemporaryDir>();
    // Clears a log path left by an earlier test, so the screen finds no path unless this test
    // calls driverAt.
    qunsetenv("OUXUN_NMEA_FILE");
}

void OrderMapTest::cleanup()
{
    // A guide window left open by a navigation test is ended before the screen setup is torn down.
    if (NavigationGuideWindow *w = NavigationManager::shared().guideWindow())
        w->endNavigation();
    tearDownScreenTest();
    qunsetenv("OUXUN_NMEA_FILE");
}

// The device's positions, one a second (the screen's location service replays them).
void OrderMapTest::driverAt(const QVector<MapCoordinate> &fixes)
{
    // The millisecond stamp gives each call its own file name unless two calls fall in the same
    // millisecond.
    const QString path = logDir_->filePath(QStringLiteral("drive-%1.nmea").arg(QDateTime::currentMSecsSinceEpoch()));
    QVERIFY(NmeaLog::write(path, fixes));
    // The screen reads the path from the environment, so driverAt has to come before openOrder.
    qputenv("OUXUN_NMEA_FILE", path.toUtf8());
}

void OrderMapTest::destinationAt(qint64 id, MapCoordinate end)
{
    // Coordinates go as rounded integer microdegrees; for example, latitude 39.927119 becomes
    // 39927119.
    answerOrderOnce({{QStringLiteral("id"), id},
                     {QStringLiteral("end_lat"), qint64(std::llround(end.latitude * 1e6))},
                     {QStringLiteral("end_lng"), qint64(std::llround(end.longitude * 1e6))}});
}

QZGrabOrderDetailController *OrderMapTest::openOrder(qint64 id)
{
    // The screen is pushed without animation, and settle lets the order load reach it.
    auto *screen = new QZGrabOrderDetailController();
    screen->order_id = QString::number(id);
    rootStack()->pushViewController(screen, false);
    settle();
    // The planner works on a thread of its own: its answer is in before the 3-second timers.
    if (!QTest::qWaitFor([screen] { return screen->routeSearch()->pendingSearches() == 0; }))
        qWarning("the route search did not answer");
    // Delivers the planner's answer, which is queued from its thread.
    QCoreApplication::processEvents();
    return screen;
}

void OrderMapTest::routeAnswerDrawsMarkersAndOneLine_data()
{
    QTest::addColumn<int>("steps");
    QTest::addColumn<QList<int>>("types");
    // After sorting, the types list holds one marker per step plus two. A one-step route lacks one
    // of those two.
    QTest::newRow("three steps") << 3 << QList<int>{0, 1, 4, 4, 4};
    QTest::newRow("one step: no end marker") << 1 << QList<int>{0, 4};
}

void OrderMapTest::routeAnswerDrawsMarkersAndOneLine()
{
    QFETCH(int, steps);
    QFETCH(QList<int>, types);
    OrderSpec spec;
    const qint64 id = orderInState(0, spec);
    QZGrabOrderDetailController *screen = openOrder(id);
    DrivingRouteResult result;
    DrivingRoute route;
    route.starting = {kPickup, QString()};
    int points = 0;
    MapCoordinate at = kPickup;
    // Each step runs 0.004 degrees north of the previous end. Every step has three points, so
    // three steps make 9.
    for (int i = 0; i < steps; ++i) {
        const MapCoordinate next{at.latitude + 0.004, at.longitude};
        route.steps << stepAt(at, next, 0);
        points += route.steps.last().pointsCount();
        at = next;
    }
    route.terminal = {at, QString()};
    result.routes << route;
    // The result is handed straight to the screen, as if the planner had answered, whatever the
    // real planner does.
    screen->onGetDrivingRouteResult(screen->routeSearch(), result, RouteSearch::NoError);

    QList<int> seen;
    for (const Annotation &a : screen->theMapView()->annotations()) {
        auto marker = std::dynamic_pointer_cast<RouteAnnotation>(a);
        // Every annotation must be a route marker: the order's own pins are removed when the route
        // is drawn.
        QVERIFY2(marker, "the pins went with the old annotations");
        seen << marker->type;
    }
    std::sort(seen.begin(), seen.end());
    QCOMPARE(seen, types);
    // All the steps' points join into one overlay, whose point count equals the sum gathered
    // above.
    QCOMPARE(screen->theMapView()->overlays().size(), 1);
    const Overlay line = screen->theMapView()->overlays().first();
    QCOMPARE(line->pointCount(), points);
    PolylineView *look = screen->theMapView()->viewForOverlay(line);
    QVERIFY(look);
    QCOMPARE(look->fillColor, QColor::fromRgbF(0, 1, 1, 1));
    QCOMPARE(look->strokeColor, QColor::fromRgbF(0, 0, 1, 0.7));
    QCOMPARE(look->lineWidth, 3.0);
    // The map shows the whole line, a little wider than its box.
    const MapRect box = line->boundingMapRect();
    const MapRect shown = screen->theMapView()->visibleMapRect();
    // Strict comparisons: the shown rectangle must reach past the line's box on every side.
    QVERIFY(shown.origin.x < box.origin.x && shown.origin.y < box.origin.y);
    QVERIFY(shown.origin.x + shown.width > box.origin.x + box.width && shown.origin.y + shown.height > box.origin.y + box.height);
}

void OrderMapTest::routeErrorLeavesTheMapEmpty()
{
    // The destination is the pickup itself: the planner finds no route.
    const qint64 id = orderInState(1);
    // The end is the pickup itself, rounded the same way as in destinationAt.
    answerOrderOnce({{QStringLiteral("id"), id},
                     {QStringLiteral("end_lat"), qint64(std::llround(kPickup.latitude * 1e6))},
                     {QStringLiteral("end_lng"), qint64(std::llround(kPickup.longitude * 1e6))}});
    QZGrabOrderDetailController *screen = openOrder(id);
    // Waits for the search to finish even though it yields no route.
    QTRY_COMPARE(screen->routeSearch()->pendingSearches(), 0);
    QCoreApplication::processEvents();
    QVERIFY(screen->theMapView()->annotations().isEmpty());
    QVERIFY(screen->theMapView()->overlays().isEmpty());
    // The next load puts the pins back, and searches no route again.
    screen->getOrderDataSourceByorderid(QString::number(id));
    settle();
    QCOMPARE(screen->theMapView()->annotations().size(), 2);
    QCOMPARE(screen->routeSearch()->pendingSearches(), 0);
    QVERIFY(screen->theMapView()->overlays().isEmpty());
}

void OrderMapTest::stepArrowsTurnWithTheirDirection()
{
    const qint64 id = orderInState(0);
    QZGrabOrderDetailController *screen = openOrder(id);
    DrivingRoute route;
    route.starting = {kPickup, QString()};
    // The second step has direction 3. Its arrow must end at 90 degrees, while direction 0 gives
    // 0.
    route.steps << stepAt(kPickup, {kPickup.latitude + 0.003, kPickup.longitude}, 0)
                << stepAt({kPickup.latitude + 0.003, kPickup.longitude}, {kPickup.latitude + 0.006, kPickup.longitude}, 3);
    route.terminal = {{kPickup.latitude + 0.006, kPickup.longitude}, QString()};
    screen->onGetDrivingRouteResult(screen->routeSearch(), {{route}}, 0);
    // The step view's image must be this icon turned by the marker's degree.
    const QPixmap arrow(QZGrabOrderDetailController::getMyBundlePath1(QStringLiteral("images/icon_direction.png")));
    QVERIFY(!arrow.isNull());
    QList<int> degrees;
    for (const Annotation &a : screen->theMapView()->annotations()) {
        auto marker = std::dynamic_pointer_cast<RouteAnnotation>(a);
        if (marker->type != RouteAnnotation::Step)
            continue;
        degrees << marker->degree;
        AnnotationView *view = screen->theMapView()->viewForAnnotation(a);
        QCOMPARE(view->reuseIdentifier(), QStringLiteral("route_node"));
        QCOMPARE(view->image().toImage(), imageRotatedByDegrees(arrow, marker->degree).toImage());
        QVERIFY(view->canShowCallout());
    }
    std::sort(degrees.begin(), degrees.end());
    QCOMPARE(degrees, (QList<int>{0, 90}));
    // An empty name gives a null path.
    QVERIFY(QZGrabOrderDetailController::getMyBundlePath1(QString()).isNull());
}

void OrderMapTest::orderWithDestinationShowsPinsRouteAndDriver()
{
    const qint64 id = orderInState(1);
    // A route with turns (one along the pickup's street has no end marker).
    destinationAt(id, {kPickup.latitude + 0.012, kPickup.longitude - 0.01});
    const MapCoordinate driver{kPickup.latitude - 0.006, kPickup.longitude - 0.004};
    // Two fixes at the same place, one second apart.
    driverAt({driver, driver});
    QZGrabOrderDetailController *screen = openOrder(id);
    MapView *map = screen->theMapView();
    QTRY_VERIFY(!map->overlays().isEmpty());
    QVERIFY(map->annotations().size() >= 3); // start, end and the steps' arrows
    // Just after loading, the screen still counts the map as dragged, so it does not follow the
    // driver yet.
    QVERIFY(screen->isUserPanTheMapView());
    QVERIFY(!map->isUserLocationVisible()); // fixes before the route request reach the map 3 s late
    UiTest::saveScreenshot(window_.get(), QStringLiteral("order-map-route"));
    // Once the 3-second timer has fired, the driver's mark shows and the map zooms to 16, centred
    // on the driver.
    clock().advance(3.0);
    QVERIFY(map->isUserLocationVisible());
    QVERIFY(!screen->isUserPanTheMapView());
    QCOMPARE(map->zoomLevel(), 16.0);
    QVERIFY(std::abs(map->centerCoordinate().latitude - driver.latitude) < 1e-6);
    UiTest::saveScreenshot(window_.get(), QStringLiteral("order-map-driver"));
}

void OrderMapTest::orderWithoutDestinationAsksForNoRoute()
{
    OrderSpec spec;
    spec.hasDestination = false;
    const qint64 id = orderInState(0, spec);
    const MapCoordinate driver{kPickup.latitude + 0.004, kPickup.longitude + 0.003};
    driverAt({driver});
    QZGrabOrderDetailController *screen = openOrder(id);
    MapView *map = screen->theMapView();
    // Without a destination, no route search is started at all.
    QCOMPARE(screen->routeSearch()->pendingSearches(), 0);
    // Waits out the animation that fits pickup and driver into view.
    clock().advance(MapView::kAnimationDuration + 0.05);
    // Pickup and driver inside the margins 60, 60, 120, 60.
    const QRectF inner = QRectF(map->rect()).adjusted(60 - 0.5, 60 - 0.5, -60 + 0.5, -120 + 0.5);
    QVERIFY(inner.contains(map->convertCoordinate(kPickup)));
    QVERIFY(inner.contains(map->convertCoordinate(driver)));
    // After 3 seconds the map zooms to the driver, but isUserPanTheMapView stays true.
    clock().advance(3.0);
    QCOMPARE(map->zoomLevel(), 16.0);
    QVERIFY(std::abs(map->centerCoordinate().latitude - driver.latitude) < 1e-6);
    QVERIFY(map->overlays().isEmpty());
    // It does not follow the driver until the driver has dragged the map once.
    QVERIFY(screen->isUserPanTheMapView());
}

void OrderMapTest::pinsShowWholeInTheMap_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QPointF>("destination"); // degrees north and east of the pickup
    // Three phone sizes, each with the destination south-east and then north-west of the pickup.
    for (const QSize size : {QSize(320, 480), QSize(375, 667), QSize(414, 736)}) {
        QTest::addRow("%dx%d, pickup at the top", size.width(), size.height()) << size << QPointF(-0.012, 0.01);
        QTest::addRow("%dx%d, pickup at the bottom", size.width(), size.height()) << size << QPointF(0.012, -0.01);
    }
}

// The first view shows the route's markers (the pickup's and the destination's stand above their
// points) whole inside the map, not under the bar above it; then the driver's mark.
void OrderMapTest::pinsShowWholeInTheMap()
{
    QFETCH(QSize, screen);
    QFETCH(QPointF, destination);
    // Swaps in a window of this size for this test only.
    QVERIFY(showOnScreen(screen));
    const qint64 id = orderInState(1);
    destinationAt(id, {kPickup.latitude + destination.x(), kPickup.longitude + destination.y()});
    // The driver is halfway between pickup and destination in latitude.
    const MapCoordinate driver{kPickup.latitude + destination.x() / 2, kPickup.longitude};
    driverAt({driver, driver});
    QZGrabOrderDetailController *screenOf = openOrder(id);
    MapView *map = screenOf->theMapView();
    QTRY_VERIFY(!map->overlays().isEmpty());
    const QString name = QStringLiteral("order-map-pins-%1x%2-%3")
                             .arg(screen.width())
                             .arg(screen.height())
                             .arg(destination.x() < 0 ? QStringLiteral("top") : QStringLiteral("bottom"));
    UiTest::saveScreenshot(window_.get(), name);
    int ends = 0;
    for (const Annotation &a : map->annotations()) {
        const auto marker = std::dynamic_pointer_cast<RouteAnnotation>(a);
        QVERIFY(marker);
        if (marker->type == RouteAnnotation::Start || marker->type == RouteAnnotation::End)
            ++ends;
        // Each marker's whole view must lie inside the map, not merely its point.
        const QRect view = map->viewForAnnotation(a)->geometry();
        QVERIFY2(map->rect().contains(view), qPrintable(QStringLiteral("%1 at %2,%3 %4x%5 in %6x%7")
                                                             .arg(marker->title)
                                                             .arg(view.x())
                                                             .arg(view.y())
                                                             .arg(view.width())
                                                             .arg(view.height())
                                                             .arg(map->width())
                                                             .arg(map->height())));
    }
    // Exactly one start and one end marker.
    QCOMPARE(ends, 2);
    // After 3 seconds the driver's mark appears and must also lie inside the map.
    clock().advance(3.0);
    QWidget *car = UiTest::find(map, QStringLiteral("userLocationMark"));
    QVERIFY(car && car->isVisible() && map->rect().contains(car->geometry()));
}

void OrderMapTest::followingPausesThreeSecondsAfterADrag()
{
    const qint64 id = orderInState(1);
    // a and b are 0.0002 degrees apart and the fixes alternate, so each second brings a move.
    const MapCoordinate a{kPickup.latitude - 0.004, kPickup.longitude}, b{kPickup.latitude - 0.0042, kPickup.longitude};
    driverAt({a, b, a, b, a, b, a, b, a, b});
    QZGrabOrderDetailController *screen = openOrder(id);
    MapView *map = screen->theMapView();
    clock().advance(3.0); // the route timer: following starts
    QVERIFY(!screen->isUserPanTheMapView());
    clock().advance(1.0);
    // The next fix arrives after one more second, and the map has centred on it once the animation
    // ends.
    clock().advance(MapView::kAnimationDuration);
    const MapCoordinate driver = screen->myLocationCoor();
    QVERIFY(centredOn(map, driver));

    // A drag moves the map with the finger and stops the following.
    QWindow *handle = window_->windowHandle();
    const QPoint from = map->mapTo(window_.get(), map->rect().center());
    // Four moves of 15 points drag the map 60 points down.
    QTest::mousePress(handle, Qt::LeftButton, {}, from);
    for (int i = 1; i <= 4; ++i)
        QTest::mouseMove(handle, from + QPoint(0, 15 * i));
    // Measured before the release: the driver's place must already have moved 60 points below the
    // centre.
    const QPointF driverOnScreen = map->convertCoordinate(driver);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, from + QPoint(0, 60));
    QVERIFY(screen->isUserPanTheMapView());
    QVERIFY2(std::abs(driverOnScreen.y() - (map->height() / 2.0 + 60)) < 1.5, qPrintable(QString::number(driverOnScreen.y())));
    // At 2.9 seconds the pause still holds; 0.2 seconds more takes it past 3.
    clock().advance(2.9);
    QVERIFY(screen->isUserPanTheMapView());
    QVERIFY(!centredOn(map, screen->myLocationCoor()));
    clock().advance(0.2);
    QVERIFY(!screen->isUserPanTheMapView());
    clock().advance(1.0 + MapView::kAnimationDuration); // the next fix brings the driver back to the centre
    QVERIFY(centredOn(map, screen->myLocationCoor()));
}

void OrderMapTest::pauseAndDragDieWithTheScreen()
{
    const qint64 id = orderInState(1);
    // QPointer becomes null once the screen is deleted, which lets the test see it go.
    QPointer<QZGrabOrderDetailController> first = openOrder(id);
    // A drag that never ends (the screen goes in the middle of it).
    QWindow *handle = window_->windowHandle();
    const QPoint from = first->theMapView()->mapTo(window_.get(), first->theMapView()->rect().center());
    QTest::mousePress(handle, Qt::LeftButton, {}, from);
    for (int i = 1; i <= 4; ++i)
        QTest::mouseMove(handle, from + QPoint(25 * i, 0));
    // The screen is popped while the button is still pressed.
    rootStack()->popViewController(false);
    // Runs the pending deleteLater calls, so the popped screen is actually destroyed here.
    UiTest::processDeferredDeletes();
    QVERIFY(!first);
    clock().advance(5.0); // no timer of the gone screen fires
    // The release ends the old press after its screen is gone.
    QTest::mouseRelease(handle, Qt::LeftButton, {}, from + QPoint(100, 0));

    // The next order screen starts its own drag from nothing.
    QZGrabOrderDetailController *second = openOrder(id);
    clock().advance(3.0);
    MapView *map = second->theMapView();
    const MapCoordinate centre = map->centerCoordinate();
    // A new drag of three 20-point moves, 60 points to the right, on the second screen.
    QTest::mousePress(handle, Qt::LeftButton, {}, from);
    for (int i = 1; i <= 3; ++i)
        QTest::mouseMove(handle, from + QPoint(20 * i, 0));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, from + QPoint(60, 0));
    const QPointF moved = map->convertCoordinate(centre);
    // The map went with the whole of the finger's way, nothing of the gone screen's drag in it.
    QVERIFY2(std::abs(moved.x() - (map->width() / 2.0 + 60)) < 1.5, qPrintable(QString::number(moved.x())));
}

void OrderMapTest::distanceLine_data()
{
    QTest::addColumn<double>("meters");
    QTest::addColumn<QString>("text");
    // Up to 1000 m the text shows rounded whole metres (999.2 gives 1000). Above that it shows km
    // with one decimal, and an exact tie goes to the even digit: 1250 gives 1.2, 1750 gives 1.8,
    // and 1000.4 gives 1.0.
    QTest::newRow("999.2 m") << 999.2 << QStringLiteral("1000米");
    QTest::newRow("1000 m") << 1000.0 << QStringLiteral("1000米");
    QTest::newRow("1000.4 m") << 1000.4 << QStringLiteral("1.0公里");
    QTest::newRow("2.5 km") << 2500.0 << QStringLiteral("2.5公里");
    QTest::newRow("1250 m: 1.25 goes to the even 1.2") << 1250.0 << QStringLiteral("1.2公里");
    QTest::newRow("1750 m: 1.75 goes to the even 1.8") << 1750.0 << QStringLiteral("1.8公里");
}

void OrderMapTest::distanceLine()
{
    QFETCH(double, meters);
    QFETCH(QString, text);
    QCOMPARE(QZGrabOrderDetailController::distanceText(meters), text);
    // On the card of a waiting order, after a fix.
    const qint64 id = orderInState(0);
    // About 111195 metres per degree of latitude, so the driver is `meters` north of the pickup;
    // 2500 m is about 0.02248 degrees.
    const MapCoordinate driver{kPickup.latitude + meters / 111195.0, kPickup.longitude};
    driverAt({driver});
    QZGrabOrderDetailController *screen = openOrder(id);
    clock().advance(1.0); // the device's next fix, now that the order is there
    // The log holds the place to a fraction of a metre: the card measures from the fix it got.
    const MapCoordinate fix = screen->myselfCurrentCoordinate();
    QVERIFY(MapGeometry::metersBetweenMapPoints(MapGeometry::mapPointForCoordinate(fix), MapGeometry::mapPointForCoordinate(driver)) < 1);
    // The expected text is measured from the fix, not from `meters`, so rows near 1000 m do not
    // flip on the log's rounding.
    const QString expected = QZGrabOrderDetailController::distanceText(
        MapGeometry::metersBetweenMapPoints(MapGeometry::mapPointForCoordinate(fix), MapGeometry::mapPointForCoordinate(kPickup)));
    QLabel *line = screen->bottomOrderStatusView()->distanceLabel();
    QVERIFY(line->isVisible());
    QTextDocument doc;
    doc.setHtml(line->text());
    QCOMPARE(doc.toPlainText(), QStringLiteral("距上车地点直线距离") + expected);
}

void OrderMapTest::noDistanceLineWithoutAPickup_data()
{
    QTest::addColumn<int>("fault");
    // The fault kind goes through an int column and is cast back in the test.
    QTest::newRow("error reply") << int(Fault::ErrorReply);
    QTest::newRow("not JSON") << int(Fault::NonJson);
    QTest::newRow("no answer") << int(Fault::Drop);
}

void OrderMapTest::noDistanceLineWithoutAPickup()
{
    QFETCH(int, fault);
    const qint64 id = orderInState(0);
    Fault failure;
    failure.kind = Fault::Kind(fault);
    // Only the first getOrderById call fails, which is the screen's first load.
    failure.times = 1;
    op().setFault(QStringLiteral("Order/getOrderById"), failure);
    driverAt({MapCoordinate{kPickup.latitude + 0.02, kPickup.longitude}});
    QZGrabOrderDetailController *screen = openOrder(id);
    clock().advance(1.0); // a fix comes while the screen still has no order
    // A fix did arrive, since its latitude is above 0, yet the card has no pickup, so the distance
    // text stays empty.
    QVERIFY(screen->myselfCurrentCoordinate().latitude > 0);
    QTextDocument doc;
    doc.setHtml(screen->bottomOrderStatusView()->distanceLabel()->text());
    QCOMPARE(doc.toPlainText(), QString());
}

void OrderMapTest::chooser_data()
{
    QTest::addColumn<QString>("choice");        // empty: confirmed without a choice
    QTest::addColumn<bool>("voiceClip");
    QTest::addColumn<bool>("destination");
    QTest::addColumn<double>("driverNorth");    // metres north of the target, -1: no position
    QTest::addColumn<QString>("shown");         // empty: navigation starts
    QTest::newRow("pickup") << "上车地点" << false << true << 2500.0 << QString();
    QTest::newRow("destination") << "目的地" << false << true << 2500.0 << QString();
    QTest::newRow("pickup of an order with a clip") << "上车地点" << true << true << 2500.0 << QString();
    // With a voice clip, choosing the destination gives the planning-failure message, while
    // choosing the pickup still navigates.
    QTest::newRow("destination in a voice clip") << "目的地" << true << true << 2500.0 << "路径规划失败";
    QTest::newRow("no destination") << "目的地" << false << false << 2500.0 << "路径规划失败";
    // A target 250 m away gets a too-close message that names which target was chosen.
    QTest::newRow("pickup 250 m away") << "上车地点" << false << true << 250.0 << "离上车地点太近，不提供导航";
    QTest::newRow("destination 250 m away") << "目的地" << false << true << 250.0 << "离下车地点太近，不提供导航";
    // With no driverAt call there is no position, and the screen shows the location-service
    // message.
    QTest::newRow("no position: planning error 101") << "上车地点" << false << true << -1.0 << "定位服务未开启，请开启定位服务!";
    QTest::newRow("nothing chosen") << "" << false << true << 2500.0 << "选择导航目的地！";
}

void OrderMapTest::chooser()
{
    QFETCH(QString, choice);
    QFETCH(bool, voiceClip);
    QFETCH(bool, destination);
    QFETCH(double, driverNorth);
    QFETCH(QString, shown);
    OrderSpec spec;
    spec.hasDestination = destination;
    const qint64 id = orderInState(1, spec);
    const MapCoordinate end{kPickup.latitude + 0.03, kPickup.longitude + 0.02};
    // An empty sound_url means the order has no clip.
    QJsonObject fields{{QStringLiteral("id"), id},
                       {QStringLiteral("sound_url"), voiceClip ? QStringLiteral("voice/clip.mp3") : QString()}};
    if (destination) {
        // Unlike destinationAt, these values are cut toward zero, not rounded.
        fields.insert(QStringLiteral("end_lat"), qint64(end.latitude * 1e6));
        fields.insert(QStringLiteral("end_lng"), qint64(end.longitude * 1e6));
    }
    // The driver is placed driverNorth metres north of the chosen target, using the same
    // metres-per-degree figure.
    const MapCoordinate target = choice == QStringLiteral("目的地") ? end : kPickup;
    if (driverNorth >= 0)
        driverAt({{target.latitude + driverNorth / 111195.0, target.longitude}});
    answerOrderOnce(fields);
    QZGrabOrderDetailController *screen = openOrder(id);

    QVERIFY(UiTest::click(screen->routePlanningButton()));
    auto *chooser = qobject_cast<QZRouteSearchView *>(UiTest::find(window_.get(), QStringLiteral("QZRouteSearchView")));
    QVERIFY(chooser);
    // Lets the chooser's presentation finish.
    clock().advance(0.4);
    QCOMPARE(chooser->showDataSource(), (QStringList{QStringLiteral("上车地点"), QStringLiteral("目的地")}));
    const auto marked = [chooser](int row) {
        return qobject_cast<QZCancelOrderCell *>(chooser->theTableView()->cellForRowAtIndexPath(IndexPath(0, row)))->isMarked();
    };
    QVERIFY(!marked(0) && !marked(1)); // nothing is chosen at the start
    if (!choice.isEmpty()) {
        // Looks up the row by its text in the chooser's own list.
        const int row = int(chooser->showDataSource().indexOf(choice));
        QVERIFY(UiTest::click(chooser->theTableView()->cellForRowAtIndexPath(IndexPath(0, row))));
        QVERIFY(marked(row) && !marked(1 - row));
    }
    QVERIFY(UiTest::click(chooser->confirmButton()));
    // When navigation starts, the route must end at the target and start at the screen's current
    // coordinate.
    if (shown.isEmpty()) {
        QTRY_VERIFY(NavigationManager::shared().guideWindow());
        const DrivingRoute route = NavigationManager::shared().guideWindow()->route();
        QVERIFY(std::abs(route.terminal.location.latitude - target.latitude) < 1e-6);
        QVERIFY(std::abs(route.starting.location.latitude - screen->myselfCurrentCoordinate().latitude) < 1e-6);
    } else {
        // Delivers queued events, then moves the clock past the message's delay before reading the
        // overlay.
        QCoreApplication::processEvents();
        settle(0.1);
        QCOMPARE(message(), shown);
        QVERIFY(!NavigationManager::shared().guideWindow());
    }
}

void OrderMapTest::guidanceSpeaksItsFirstInstruction()
{
    const qint64 id = orderInState(1);
    // The driver is south-west of the pickup, far enough for navigation to be offered.
    const MapCoordinate driver{kPickup.latitude - 0.012, kPickup.longitude - 0.01};
    driverAt({driver});
    QZGrabOrderDetailController *screen = openOrder(id);
    QVERIFY(UiTest::click(screen->routePlanningButton()));
    auto *chooser = qobject_cast<QZRouteSearchView *>(UiTest::find(window_.get(), QStringLiteral("QZRouteSearchView")));
    clock().advance(0.4);
    // Row 0 is the pickup entry, as the chooser test's list shows.
    QVERIFY(UiTest::click(chooser->theTableView()->cellForRowAtIndexPath(IndexPath(0, 0))));
    UiTest::saveScreenshot(window_.get(), QStringLiteral("order-map-chooser"));
    QVERIFY(UiTest::click(chooser->confirmButton()));
    QTRY_VERIFY(NavigationManager::shared().guideWindow());
    NavigationGuideWindow *guide = NavigationManager::shared().guideWindow();
    QVERIFY(guide->isVisible());
    // The guide window is wider than it is tall.
    QVERIFY(guide->width() > guide->height());
    const QString first = guide->route().steps.first().entranceInstruction;
    // Waits until the recording speech engine has received the first step's instruction.
    QTRY_VERIFY(speech_->texts().contains(first));
    QDir().mkpath(UiTest::screenshotFolder());
    QVERIFY(guide->snapshot().save(UiTest::screenshotFolder() + QStringLiteral("/order-navigation-guide.png")));
    guide->endNavigation();
    // Ending guidance leaves the order screen visible.
    QVERIFY(screen->isVisible());
}

// As in the card tests, QTEST_MAIN runs the slots, and the .moc include serves the Q_OBJECT class
// declared in this file.
QTEST_MAIN(OrderMapTest)
#include "tst_ordermap.moc"
