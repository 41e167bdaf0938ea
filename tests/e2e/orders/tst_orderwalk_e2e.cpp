/*
 * End-to-end test that drives the driver app's order screens against a local operator server and
 * checks both the screens and what the server recorded. initTestCase starts the fixture, seeds one
 * driver, loads its profile into the app's user store, shows the app and connects the real-time
 * channel; every slot after it relies on that driver, window and connection. Each slot makes an
 * order on the server and opens it through openOrder. It then taps through the flow with tapHandle
 * and confirmPrompt, checking signed requests with expectValid, wallet rows with walletRows and
 * stored order fields. settle is the shared pacing step: it waits for in-flight requests and then
 * advances the fixture's manual clock, so nearly every click is followed by it.
 */
#include "AppDelegate.h"
#include "Button.h"
#include "E2eFixture.h"
#include "E2eOperator.h"
#include "EnterMoneyViewController.h"
#include "Images.h"
#include "MapView.h"
#include "MessageUdpSocket.h"
#include "NavigationController.h"
#include "NavigationGuideWindow.h"
#include "NavigationItem.h"
#include "NavigationManager.h"
#include "NavigationServices.h"
#include "NmeaLog.h"
#include "PayDetailViewController.h"
#include "PhoneWindow.h"
#include "Public.h"
#include "QZBaseNavigationController.h"
#include "QZBaseTableView.h"
#include "QZCancelOrderView.h"
#include "QZCheckPaymentDetailController.h"
#include "QZEvaluatePassengerView.h"
#include "QZGrabOrderDetailController.h"
#include "QZHighlightButton.h"
#include "QZOrderStatusView.h"
#include "QZRouteSearchView.h"
#include "QZUserInformationTool.h"
#include "QZWarmPromptView.h"
#include "RecordingSpeechEngine.h"
#include "RequestClass.h"
#include "RouteAnnotation.h"
#include "SpeechSynthesizer.h"
#include "StatusOverlay.h"
#include "TextField.h"
#include "TripEndingAndPayWayController.h"
#include "UiTest.h"
#include "UserModelInRun.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtTest>

using namespace OuxunOperator;

// Orders worked through on the order screen against ouxun-operator: taken, passenger aboard, trip
// end with the fare entry, the passenger's online payment announced by the real-time channel, the
// rating and the payment details; a cash order; each online payment credits the driver's wallet once
// (a cash order only its award); a
// cancellation; a state push for another order; the map with the route from the pickup to the
// destination and the guidance to the pickup.
class OrderWalkEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void onlinePaymentWalk();
    void cashWalk();
    void cancellationAndForeignPush();
    void mapShowsTheRouteAndGuidesToThePickup();

private:
    // Lets requests end, datagrams arrive and transitions run.
    void settle(double seconds = 0.6);
    QZGrabOrderDetailController *openOrder(qint64 orderId);
    ViewController *presentedTop() const;
    void confirmPrompt();
    void tapHandle(QZGrabOrderDetailController *screen);
    void expectValid(const QString &operation, const QMap<QString, QString> &fields);
    static QString plain(const QString &html);
    // The driver's wallet rows, newest first.
    QJsonArray walletRows() const;

    // Owns the operator server behind op() and the manual clock behind clock(); settle and the map
    // test advance that clock instead of waiting in real time.
    E2e::Fixture e2e_;
    std::unique_ptr<PhoneWindow> window_;
    std::unique_ptr<AppDelegate> app_;
    // Stays 0 until initTestCase seeds the driver; every OrderSpec and wallet lookup below uses
    // it.
    qint64 driverId_ = 0;
};

void OrderWalkEndToEnd::initTestCase()
{
    QVERIFY2(e2e_.start(), qPrintable(e2e_.error()));
    e2e_.op().setPassengerDelays(-1, -1);
    E2e::resetRunState();
    DriverSeed seed;
    seed.mobile = "13800000000";
    seed.password = "123456";
    seed.token = "tok-1";
    driverId_ = e2e_.op().seedDriver(seed);
    QVERIFY(driverId_ > 0);
    QJsonObject profile = e2e_.op().driverProfile(driverId_);
    // The seed's token is put into the server profile before it is handed to the app, so the app's
    // stored user carries "tok-1", the token the server seeded.
    profile.insert("login_token", "tok-1");
    Public::handingPersonalInformationSource(profile.toVariantMap());
    QCOMPARE(QZUserInformationTool::shareQZUserInformationTool().currentUserInfo()->user_id, QString::number(driverId_));

    window_ = std::make_unique<PhoneWindow>();
    // A bare root: openOrder presents over it, and presentedTop reads only what is presented on
    // it.
    window_->setRootViewController(new ViewController);
    app_ = E2e::showApp(window_.get());
    QVERIFY(app_);
    UserModelInRun::SharedModel().setDriverState(2);
    // These coordinates are read back in the map test as the driver's position, which is written
    // into the device's NMEA log.
    UserModelInRun::SharedModel().setLatitude(39.915119);
    UserModelInRun::SharedModel().setLongitude(116.403963);
    // Connects the real-time channel to the local server; the QTRY waits until the server marks
    // the driver online, before any push or payment announcement is tried.
    MessageUdpSocket::defaultUdpSocket().connectedToHost("127.0.0.1", 8081, true);
    QTRY_VERIFY(e2e_.op().driver(driverId_)->online);
}

void OrderWalkEndToEnd::cleanupTestCase()
{
    // Teardown order: the socket goes first, then the app and the window, and only then does the
    // wait for pending requests run, so no request is still open when the fixture stops.
    MessageUdpSocket::resetDefaultUdpSocket();
    app_.reset();
    window_.reset();
    QTRY_COMPARE(RequestClass::pendingRequests(), 0);
    StatusOverlay::shared().dismiss();
    // Removes the account that initTestCase stored through Public.
    QZUserInformationTool::shareQZUserInformationTool().removeAccount();
    e2e_.stop();
}

void OrderWalkEndToEnd::settle(double seconds)
{
    // Four rounds, each waiting for in-flight requests to reach zero and then spinning the event
    // loop five times, so a reply that starts a follow-up request is waited for as well; only
    // after that does the clock advance to let timed transitions run.
    for (int round = 0; round < 4; ++round) {
        QTRY_COMPARE(RequestClass::pendingRequests(), 0);
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    e2e_.clock().advance(seconds);
    QCoreApplication::processEvents();
}

QString OrderWalkEndToEnd::plain(const QString &html)
{
    // Labels hold rich text, so they are compared as plain text: for example a money label
    // compares as "43.50元".
    QTextDocument doc;
    doc.setHtml(html);
    return doc.toPlainText();
}

ViewController *OrderWalkEndToEnd::presentedTop() const
{
    // Returns null when nothing is presented on the root or the presented controller is not a
    // NavigationController; otherwise returns the top of that stack.
    auto *stack = qobject_cast<NavigationController *>(window_->rootViewController()->presentedViewController());
    return stack ? stack->topViewController() : nullptr;
}

QZGrabOrderDetailController *OrderWalkEndToEnd::openOrder(qint64 orderId)
{
    // As the new-order pop-up does after its grab.
    auto *screen = new QZGrabOrderDetailController();
    screen->order_id = QString::number(orderId);
    // Set as the new-order pop-up sets it; the navigation wrapper is what lets presentedTop find
    // this screen as the top.
    screen->isDialogEnter = true;
    window_->rootViewController()->presentViewController(new QZBaseNavigationController(screen), true);
    settle();
    return screen;
}

void OrderWalkEndToEnd::confirmPrompt()
{
    // When several prompts are shown, the last one found is used; the test fails when none is
    // shown.
    QZWarmPromptView *shown = nullptr;
    for (QZWarmPromptView *p : window_->findChildren<QZWarmPromptView *>())
        if (p->isPopupShown())
            shown = p;
    QVERIFY(shown);
    QVERIFY(UiTest::click(shown->confirmButton()));
    settle();
}

void OrderWalkEndToEnd::tapHandle(QZGrabOrderDetailController *screen)
{
    // The bottom view's handle button is the single action button whose title follows the order
    // state: 接单, then 接到乘客, then 行程结束.
    QVERIFY(UiTest::click(screen->bottomOrderStatusView()->handleButton()));
    settle();
}

void OrderWalkEndToEnd::expectValid(const QString &operation, const QMap<QString, QString> &fields)
{
    // Checks only the newest request for the operation: its signature must be valid, each listed
    // field must match exactly, and timestamp need only be present.
    const auto request = e2e_.op().lastRequest(operation);
    QVERIFY2(request, qPrintable(operation));
    QCOMPARE(request->signature, SignatureCheck::Valid);
    for (auto it = fields.begin(); it != fields.end(); ++it)
        QCOMPARE(request->field(it.key()), it.value());
    QVERIFY(request->hasField("timestamp"));
}

QJsonArray OrderWalkEndToEnd::walletRows() const { return e2e_.op().wallet(driverId_).value("rows").toArray(); }

void OrderWalkEndToEnd::onlinePaymentWalk()
{
    OrderSpec spec;
    spec.nearDriverId = driverId_;
    spec.dispatch = false;
    spec.paysOnline = true;
    const qint64 id = e2e_.op().makeOrder(spec);
    QVERIFY(id);
    const QString idText = QString::number(id);
    QPointer<QZGrabOrderDetailController> screen = openOrder(id);
    // Before the grab, the handle button offers 接单.
    QCOMPARE(screen->bottomOrderStatusView()->handleButton()->currentTitle(), QStringLiteral("接单"));

    tapHandle(screen);
    // The grab goes through a confirmation prompt; takeOrder4 is checked only after the confirm.
    confirmPrompt();
    expectValid("Order/takeOrder4", {{"order_id", idText}, {"tcer_id", QString::number(driverId_)}, {"bd", "0"}, {"assign", "0"}});
    QCOMPARE(screen->bottomOrderStatusView()->handleButton()->currentTitle(), QStringLiteral("接到乘客"));

    tapHandle(screen);
    expectValid("Order/startHaul2", {{"order_id", idText}});
    QCOMPARE(screen->bottomOrderStatusView()->handleButton()->currentTitle(), QStringLiteral("行程结束"));

    // Trip end takes the order screen's place over the root.
    tapHandle(screen);
    // An extra second lets the trip-end screen's presentation finish.
    settle(1);
    auto *tripEnd = qobject_cast<TripEndingAndPayWayController *>(presentedTop());
    QVERIFY(tripEnd);
    QVERIFY(tripEnd->isPresented);
    // The order screen is deleted later, not at once; deferred deletes must run before the
    // QPointer reads null.
    UiTest::processDeferredDeletes();
    QVERIFY(!screen);
    QVERIFY(tripEnd->startOnlinePayButton()->isVisible());

    QVERIFY(UiTest::click(tripEnd->startOnlinePayButton()));
    settle();
    auto *entry = qobject_cast<EnterMoneyViewController *>(presentedTop());
    QVERIFY(entry);
    QVERIFY(UiTest::typeText(entry->carFareTextField(), "38.5"));
    QVERIFY(UiTest::typeText(entry->otherFareTextField(), "5"));
    QVERIFY(UiTest::click(entry->confirmButton()));
    settle();
    confirmPrompt();
    // The two typed amounts travel as typed: pay "38.5" and extra_price "5". The screen then shows
    // their sum, 38.5 + 5 = 43.50元.
    expectValid("Order/endHaul", {{"order_id", idText}, {"pay", "38.5"}, {"extra_price", "5"}});
    settle(1);
    QCOMPARE(presentedTop(), tripEnd);
    QCOMPARE(tripEnd->payStateLabel()->text(), QStringLiteral("待支付"));
    QCOMPARE(plain(tripEnd->moneyLabel()->text()), QStringLiteral("43.50元"));

    // The passenger pays online; the real-time channel announces state 100.
    const qsizetype rowsBefore = walletRows().size();
    QVERIFY(e2e_.op().passengerPays(id));
    QTRY_COMPARE(tripEnd->payStateLabel()->text(), QStringLiteral("已支付"));
    QCOMPARE(walletRows().size(), rowsBefore + 1);
    // The credit is the whole fare, 38.50 + 5.00 = 43.50, and the same figure stays on the money
    // label after settling.
    QCOMPARE(walletRows().first().toObject().value("money").toString(), QStringLiteral("43.50"));
    QCOMPARE(walletRows().first().toObject().value("account_des").toString(), QStringLiteral("订单收入(在线支付)"));
    settle();
    QCOMPARE(plain(tripEnd->moneyLabel()->text()), QStringLiteral("43.50元"));
    // Once paid online, the cash button is disabled.
    QVERIFY(!tripEnd->hadCashPayButton()->isEnabled());

    // Rating from the stars.
    QVERIFY(tripEnd->couldComment());
    // Index 4 is the fifth star; tapping it opens the rating view, where the score actually sent
    // is chosen.
    QVERIFY(UiTest::click(tripEnd->starArray().at(4)));
    settle();
    auto *rating = window_->findChild<QZEvaluatePassengerView *>();
    QVERIFY(rating);
    QVERIFY(UiTest::click(rating->starButton(5)));
    QVERIFY(UiTest::click(rating->confirmButton()));
    settle();
    // With no remark typed, ycer_bz is sent as an empty string.
    expectValid("Order/evalOrderByTcer", {{"order_id", idText}, {"ycer_score", "5"}, {"ycer_bz", ""}});
    QVERIFY(!tripEnd->couldComment());
    QCOMPARE(e2e_.op().order(id).value("ycer_score").toInt(), 5);
    // After rating, every star shows the lit image; the images are compared by cache key against
    // the named image.
    for (Button *star : tripEnd->starArray())
        QCOMPARE(star->imageForState(Button::Normal).cacheKey(), imageNamed("bigStar_on").cacheKey());

    // Payment details.
    QVERIFY(UiTest::click(tripEnd->seePayDetailButton()));
    settle();
    auto *details = qobject_cast<PayDetailViewController *>(presentedTop());
    QVERIFY(details);
    // The details show both parts with two decimals, 38.50 and 5.00, and the total as 43.50元.
    QCOMPARE(details->allDatasDic().value("pay").toString(), QStringLiteral("38.50"));
    QCOMPARE(details->allDatasDic().value("other").toString(), QStringLiteral("5.00"));
    QCOMPARE(plain(details->totalFeeLabel()->text()), QStringLiteral("43.50元"));
    details->clickBackBtn();
    settle();
    tripEnd->clickBackBtn();
    settle(1);
    // Both screens are closed, so the next slot starts from the bare root.
    QVERIFY(!window_->rootViewController()->presentedViewController());
}

void OrderWalkEndToEnd::cashWalk()
{
    OrderSpec spec;
    spec.nearDriverId = driverId_;
    spec.dispatch = false;
    spec.paysOnline = false;
    // A cash order with an award of 3: no fare is entered, and the wallet is expected to get only
    // a 3.00 row.
    spec.award = 3;
    const qint64 id = e2e_.op().makeOrder(spec);
    const QString idText = QString::number(id);
    QPointer<QZGrabOrderDetailController> screen = openOrder(id);
    // Grab, confirm, passenger aboard and trip end, as in the online walk but without the checks
    // in between.
    tapHandle(screen);
    confirmPrompt();
    tapHandle(screen);
    tapHandle(screen);
    settle(1);
    auto *tripEnd = qobject_cast<TripEndingAndPayWayController *>(presentedTop());
    QVERIFY(tripEnd);

    // Cash without a fare entry: the driver holds the cash, the wallet gets only the operator's award.
    const qsizetype rowsBefore = walletRows().size();
    QVERIFY(UiTest::click(tripEnd->hadCashPayButton()));
    settle();
    confirmPrompt();
    expectValid("Order/pay1", {{"order_id", idText}});
    QTRY_COMPARE(tripEnd->payStateLabel()->text(), QStringLiteral("现金支付"));
    QCOMPARE(walletRows().size(), rowsBefore + 1);
    QCOMPARE(walletRows().first().toObject().value("money").toString(), QStringLiteral("3.00"));
    QCOMPARE(walletRows().first().toObject().value("account_des").toString(), QStringLiteral("鸥迅奖励"));
    // With no fare entered, the payment details button on the trip-end screen stays disabled.
    QVERIFY(!tripEnd->seePayDetailButton()->isEnabled());
    tripEnd->clickBackBtn();
    settle(1);

    // The finished order on the order screen: rating, then its payment details.
    screen = openOrder(id);
    QCOMPARE(screen->bottomOrderStatusView()->orderStatusLabel()->text(), QStringLiteral("待评价"));
    QCOMPARE(screen->bottomOrderStatusView()->stampImageName(), QStringLiteral("order_complete"));
    tapHandle(screen);
    auto *rating = window_->findChild<QZEvaluatePassengerView *>();
    QVERIFY(rating && rating->isPopupShown());
    QVERIFY(UiTest::click(rating->starButton(3)));
    QVERIFY(UiTest::click(rating->confirmButton()));
    settle();
    expectValid("Order/evalOrderByTcer", {{"order_id", idText}, {"ycer_score", "3"}});
    // After rating, the handle button hides and the right bar item turns into 支付明细.
    QVERIFY(screen->bottomOrderStatusView()->handleButton()->isHidden());
    QCOMPARE(screen->navigationItem()->rightBarButtonItem()->title(), QStringLiteral("支付明细"));
    QVERIFY(UiTest::click(screen->theRightBarButtonItem()->customView()));
    settle();
    auto *details = qobject_cast<QZCheckPaymentDetailController *>(presentedTop());
    QVERIFY(details);
    // The third subtitle is the award of 3.
    QCOMPARE(details->cellSubTitleList(), (QStringList{"0", "0", "3"}));
    details->clickBackBtn();
    settle();
    screen->clickBackBtn();
    settle(1);
    QVERIFY(!window_->rootViewController()->presentedViewController());
}

void OrderWalkEndToEnd::cancellationAndForeignPush()
{
    OrderSpec spec;
    spec.nearDriverId = driverId_;
    spec.dispatch = false;
    const qint64 id = e2e_.op().makeOrder(spec);
    // A second order from the same spec; it serves only as the order id of the foreign push.
    const qint64 other = e2e_.op().makeOrder(spec);
    QPointer<QZGrabOrderDetailController> screen = openOrder(id);
    tapHandle(screen);
    confirmPrompt();
    QCOMPARE(screen->navigationItem()->rightBarButtonItem()->title(), QStringLiteral("取消订单"));

    // A state push for another order reaches the app and changes nothing here.
    const int loads = e2e_.op().requests("Order/getOrderById").size();
    const int datagrams = e2e_.op().datagrams().size();
    e2e_.op().sendMessage(driverId_, {{"msg_type", 2}, {"order_id", other}, {"state", 100}}, OperatorServer::ByDatagram);
    // Waits until a new datagram exists and the app has acknowledged it, so the push was really
    // received before the checks.
    QTRY_VERIFY(e2e_.op().datagrams().size() > datagrams && e2e_.op().datagrams().last().acknowledged);
    settle(1);
    QVERIFY(screen);
    QCOMPARE(presentedTop(), screen.data());
    // The screen is still alive, still on top, and getOrderById was not called again.
    QCOMPARE(e2e_.op().requests("Order/getOrderById").size(), loads);

    // Cancelled with the second reason.
    QVERIFY(UiTest::click(screen->theRightBarButtonItem()->customView()));
    settle();
    auto *cancel = window_->findChild<QZCancelOrderView *>();
    QVERIFY(cancel);
    // IndexPath(0, 1) is the second row, whose reason text is what cancelOrderByTcer must carry.
    QVERIFY(UiTest::click(cancel->theTableView()->cellForRowAtIndexPath(IndexPath(0, 1))));
    QVERIFY(UiTest::click(cancel->confirmButton()));
    settle();
    expectValid("Order/cancelOrderByTcer", {{"order_id", QString::number(id)}, {"reason", "因乘客原因无法完成"}});
    QCOMPARE(e2e_.op().order(id).value("state").toInt(), 97);
    // After the cancel, the screen shows 已取消 and hides its handle button.
    QCOMPARE(screen->bottomOrderStatusView()->orderStatusLabel()->text(), QStringLiteral("已取消"));
    QVERIFY(screen->bottomOrderStatusView()->handleButton()->isHidden());
    screen->clickBackBtn();
    settle(1);
}

void OrderWalkEndToEnd::mapShowsTheRouteAndGuidesToThePickup()
{
    // The device stands where the driver last reported; the operator puts the pickup 300 to 1500 m away.
    QTemporaryDir logs;
    const QString log = logs.filePath(QStringLiteral("device.nmea"));
    const MapCoordinate driver{UserModelInRun::SharedModel().latitude(), UserModelInRun::SharedModel().longitude()};
    // Five copies of the driver's last reported position make up the log that the device location
    // reads.
    QVERIFY(NmeaLog::write(log, QVector<MapCoordinate>(5, driver)));
    qputenv("QT_NMEA_PUSH_DELAY", "-1");
    qputenv("OUXUN_NMEA_FILE", log.toUtf8());
    // The recording engine is installed before map and location start, so spoken guidance is
    // captured.
    auto speech = std::make_shared<RecordingSpeechEngine>();
    SpeechSynthesizer::setEngine(speech);
    app_->initMapAndLocation();
    QTRY_VERIFY(NavigationServices::shared().isStarted());

    OrderSpec spec;
    spec.nearDriverId = driverId_;
    spec.dispatch = false;
    const qint64 id = e2e_.op().makeOrder(spec);
    const QJsonObject order = e2e_.op().order(id);
    // The server stores coordinates as millionths of a degree: 39915119 becomes 39.915119.
    const MapCoordinate pickup{order.value("start_lat").toDouble() / 1e6, order.value("start_lng").toDouble() / 1e6};
    const MapCoordinate destination{order.value("end_lat").toDouble() / 1e6, order.value("end_lng").toDouble() / 1e6};
    QPointer<QZGrabOrderDetailController> screen = openOrder(id);
    MapView *map = screen->theMapView();

    // The route from the pickup to the destination, with its start and end markers and the turns.
    QTRY_VERIFY(!map->overlays().isEmpty());
    QList<int> types;
    MapCoordinate start, end;
    for (const Annotation &a : map->annotations()) {
        auto marker = std::dynamic_pointer_cast<RouteAnnotation>(a);
        // Every annotation on the map must be a route marker.
        QVERIFY(marker);
        types << marker->type;
        if (marker->type == RouteAnnotation::Start)
            start = marker->coordinate;
        if (marker->type == RouteAnnotation::End)
            end = marker->coordinate;
    }
    QCOMPARE(types.count(RouteAnnotation::Start), 1);
    QCOMPARE(types.count(RouteAnnotation::End), 1);
    QVERIFY(types.count(RouteAnnotation::Step) >= 2);
    // The 1e-6 tolerance is one unit of the server's millionth-degree scale.
    QVERIFY(std::abs(start.latitude - pickup.latitude) < 1e-6 && std::abs(start.longitude - pickup.longitude) < 1e-6);
    QVERIFY(std::abs(end.latitude - destination.latitude) < 1e-6 && std::abs(end.longitude - destination.longitude) < 1e-6);
    const QRectF area = map->rect();
    // Both the pickup and the destination must fall inside the visible map.
    QVERIFY(area.contains(map->convertCoordinate(pickup)) && area.contains(map->convertCoordinate(destination)));
    UiTest::saveScreenshot(window_.get(), QStringLiteral("e2e-order-map-route"));

    // Then the driver, close up, with the distance to the pickup on the card.
    e2e_.clock().advance(3.0);
    QVERIFY(map->isUserLocationVisible());
    QCOMPARE(map->zoomLevel(), 16.0);
    const QPointF centre = QRectF(map->rect()).center();
    QVERIFY((map->convertCoordinate(driver) - centre).manhattanLength() < 2);
    // The card measures from the device's fix, which the log holds to a fraction of a metre: the
    // expected text comes from that same fix, read together with the card.
    const QString card = plain(screen->bottomOrderStatusView()->distanceLabel()->text());
    const MapCoordinate fix = screen->myselfCurrentCoordinate();
    // The fix must lie within 1 m of the logged position, so the card's distance and the expected
    // distance agree.
    QVERIFY(MapGeometry::metersBetweenMapPoints(MapGeometry::mapPointForCoordinate(fix),
                                                MapGeometry::mapPointForCoordinate(driver)) < 1);
    const double meters = MapGeometry::metersBetweenMapPoints(MapGeometry::mapPointForCoordinate(fix),
                                                              MapGeometry::mapPointForCoordinate(pickup));
    // The range 299 to 1502 m is the server's 300 to 1500 m pickup distance widened by the fix
    // error.
    QVERIFY(meters >= 299 && meters <= 1502);
    QCOMPARE(card, QStringLiteral("距上车地点直线距离") + QZGrabOrderDetailController::distanceText(meters));
    UiTest::saveScreenshot(window_.get(), QStringLiteral("e2e-order-map-driver"));

    // Guidance to the pickup: its own landscape window, which speaks the first instruction.
    QVERIFY(UiTest::click(screen->routePlanningButton()));
    settle(0.4);
    auto *chooser = window_->findChild<QZRouteSearchView *>();
    QVERIFY(chooser);
    // Picks the first row of the route chooser.
    QVERIFY(UiTest::click(chooser->theTableView()->cellForRowAtIndexPath(IndexPath(0, 0))));
    QVERIFY(UiTest::click(chooser->confirmButton()));
    QTRY_VERIFY(NavigationManager::shared().guideWindow());
    NavigationGuideWindow *guide = NavigationManager::shared().guideWindow();
    // The guidance window must be visible and landscape, wider than it is tall.
    QVERIFY(guide->isVisible() && guide->width() > guide->height());
    QVERIFY(std::abs(guide->route().terminal.location.latitude - pickup.latitude) < 1e-6);
    // Guidance speaks the first step's entrance instruction, which the recording engine collects.
    QTRY_VERIFY(speech->texts().contains(guide->route().steps.first().entranceInstruction));
    guide->endNavigation();
    QTRY_VERIFY(!NavigationManager::shared().guideWindow());
    screen->clickBackBtn();
    settle(1);
    // The log path points into the temporary directory, so it is unset before the directory goes
    // away.
    qunsetenv("OUXUN_NMEA_FILE");
}

QTEST_MAIN(OrderWalkEndToEnd)
#include "tst_orderwalk_e2e.moc"
