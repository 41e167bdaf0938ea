/*
 * Shared setup and helpers for the order screen tests. setUpScreenTest starts an operator server
 * on a manual clock, points the API host at it, installs recording audio and speech, seeds a
 * driver and saves it as the account, then builds a phone window with a navigation stack.
 * tearDownScreenTest waits for requests to drain, then releases these. The helpers move orders
 * into a state through real requests, post state pushes, queue one-shot order replies and find the
 * screen on top.
 */
#include "OrderScreenTest.h"

#include "KJIFlySpeekerHelper.h"
#include "NavigationController.h"
#include "NotificationCenter.h"
#include "PhoneScreen.h"
#include "Public.h"
#include "QZBaseNavigationController.h"
#include "QZOrderRequest.h"
#include "QZUserInformationTool.h"
#include "RecordingAudioPlayer.h"
#include "RecordingSpeechEngine.h"
#include "RequestClass.h"
#include "SpeechSynthesizer.h"
#include "StatusOverlay.h"
#include "Telephone.h"
#include "UiTest.h"
#include "UserModelInRun.h"

#include <QtTest>
#include <utility>

using namespace OuxunOperator;

void OrderScreenTest::setUpScreenTest()
{
    home_ = std::make_unique<TestHome>();
    clock_ = std::make_unique<ScopedManualClock>();
    op_ = std::make_unique<OperatorServer>(Options::forTests());
    ManualClock *manual = &clock();
    // The server reads time from the manual clock in milliseconds, so its times move only when a
    // test advances the clock.
    op_->setTimeSource([manual] { return qint64(manual->now() * 1000); });
    QVERIFY(op_->start());
    // The passenger pays and rates only when a test says so.
    op_->setPassengerDelays(-1, -1);
    qputenv("OUXUN_API_HOST", op_->apiHost().toUtf8());
    RecordingAudioPlayer::install();
    speech_ = std::make_shared<RecordingSpeechEngine>();
    SpeechSynthesizer::setEngine(speech_);
    KJIFlySpeekerHelper::resetSharedInstance();

    DriverSeed seed;
    seed.mobile = QStringLiteral("13800000000");
    seed.password = QStringLiteral("123456");
    driverId_ = op_->seedDriver(seed);
    // A seeded driver must get a positive id; that id and the seed's mobile become the saved
    // account.
    QVERIFY(driverId_ > 0);
    QZUserInformationModel driver;
    driver.user_id = QString::number(driverId_);
    driver.mobile = seed.mobile;
    driver.login_token = QStringLiteral("tok");
    QZUserInformationTool::shareQZUserInformationTool().saveAccount(driver);
    UserModelInRun::SharedModel().reset();
    UserModelInRun::SharedModel().setLatitude(39.915119);
    UserModelInRun::SharedModel().setLongitude(116.403963);
    Telephone::shared().clearCalls();
    StatusOverlay::shared().dismiss();

    QVERIFY(makeWindow());
}

// Returns false if the window cannot be shown; otherwise the root is a navigation stack over one
// home screen.
bool OrderScreenTest::makeWindow()
{
    window_ = std::make_unique<PhoneWindow>();
    if (!UiTest::showWindow(window_.get()))
        return false;
    auto *home = new ViewController();
    home->setTitle(QStringLiteral("当前订单"));
    rootStack_ = new QZBaseNavigationController(home);
    window_->setRootViewController(rootStack_);
    return true;
}

bool OrderScreenTest::showOnScreen(QSize points, int scale)
{
    // The usual screen is remembered only on the first call, so teardown restores the original
    // however many times this runs.
    if (!usualScreen_)
        usualScreen_ = PhoneScreen::main();
    PhoneScreen::setMain(PhoneScreen(points, scale));
    // The old window is deleted and its deferred deletes processed before a new one is made on the
    // new screen.
    window_.reset();
    UiTest::processDeferredDeletes();
    return makeWindow();
}

void OrderScreenTest::tearDownScreenTest()
{
    window_.reset();
    UiTest::processDeferredDeletes();
    // exchange restores the usual screen and clears it in one step.
    if (usualScreen_)
        PhoneScreen::setMain(*std::exchange(usualScreen_, std::nullopt));
    // Requests must drain before the account is removed and the server shut down.
    QTRY_COMPARE(RequestClass::pendingRequests(), 0);
    QCoreApplication::processEvents();
    StatusOverlay::shared().dismiss();
    KJIFlySpeekerHelper::resetSharedInstance();
    QZUserInformationTool::shareQZUserInformationTool().removeAccount();
    op_.reset();
    clock_.reset();
    home_.reset();
}

void OrderScreenTest::settle(double seconds)
{
    // A reply may start the next request (a reload after an action): wait until all are done.
    for (int round = 0; round < 4; ++round) {
        // Each round waits for zero pending requests and then runs the event loop twice; only
        // after all rounds is the clock advanced.
        QTRY_COMPARE(RequestClass::pendingRequests(), 0);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    clock().advance(seconds);
    QCoreApplication::processEvents();
}

QString OrderScreenTest::message()
{
    // The overlay text is read 0.6 seconds of manual time later.
    clock().advance(0.6);
    return StatusOverlay::shared().text();
}

int OrderScreenTest::requestCount(const QString &operation) const { return int(op_->requests(operation).size()); }

qint64 OrderScreenTest::orderInState(int state, OrderSpec spec)
{
    // The order is made undispatched and moved forward only by the steps below.
    spec.dispatch = false;
    const qint64 id = op_->makeOrder(spec);
    if (!id)
        return 0;
    const QString idText = QString::number(id);
    const QString driver = QString::number(driverId_);
    QObject context;
    bool failed = false;
    // Posts one operation and waits for it; any reply other than Accepted, or an error, marks the
    // whole setup as failed.
    auto step = [&](const QString &operation, const QZOrderRequest::Params &params, const QStringList &signedValues) {
        bool done = false;
        QZOrderRequest::post(&context, operation, params, signedValues, QString(),
                             [&](const QZOrderReply &reply) {
                                 done = true;
                                 failed = failed || reply.kind != QZOrderReply::Accepted;
                             },
                             [&] {
                                 done = true;
                                 failed = true;
                             });
        QTRY_VERIFY(done);
    };
    // Steps build up by state: 98 skips taking the order, 3 takes, starts and ends it, 100 also
    // pays (online through the server, otherwise Order/pay), and 101 also rates 5.
    if (state >= 1 && state != 98)
        step(QStringLiteral("Order/takeOrder4"),
             {{"order_id", idText}, {"tcer_id", driver}, {"bd", "0"}, {"take_lat", "0"}, {"take_lng", "0"}, {"assign", "0"}},
             {idText, driver, QStringLiteral("0")});
    if (state >= 2)
        step(QStringLiteral("Order/startHaul2"), {{"order_id", idText}}, {idText});
    if (state >= 3)
        step(QStringLiteral("Order/endHaul"), {{"order_id", idText}, {"pay", "30"}, {"extra_price", "5"}}, {idText});
    if (state >= 100) {
        if (spec.paysOnline)
            failed = failed || !op_->passengerPays(id);
        else
            step(QStringLiteral("Order/pay"), {{"order_id", idText}}, {idText});
    }
    if (state >= 101)
        failed = failed || !op_->passengerRates(id, 5);
    // Setup requests are cleared so tests count only their own.
    op_->clearRequests();
    return failed ? 0 : id;
}

void OrderScreenTest::postStatePush(qint64 orderId, int state)
{
    NotificationCenter::defaultCenter().post(
        QStringLiteral("theOrderStateHasBeenChanged"), nullptr,
        {{QStringLiteral("msg_type"), 2}, {QStringLiteral("order_id"), orderId}, {QStringLiteral("state"), state}});
}

void OrderScreenTest::answerOrderOnce(const QJsonObject &fields)
{
    // The reply starts from the server's current order; the given fields override it, and it is
    // used for just the next Order/getOrderById.
    QJsonObject body = op_->order(fields.value(QStringLiteral("id")).toInteger());
    for (auto it = fields.begin(); it != fields.end(); ++it)
        body.insert(it.key(), it.value());
    body.insert(QStringLiteral("error"), 0);
    body.insert(QStringLiteral("errormsg"), QString());
    Fault fault = Fault::reply(body);
    fault.times = 1;
    op_->setFault(QStringLiteral("Order/getOrderById"), fault);
}

ViewController *OrderScreenTest::topScreen() const
{
    ViewController *root = window_->rootViewController();
    ViewController *presented = root ? root->presentedViewController() : nullptr;
    // A presented navigation stack, or the root one when nothing is presented, gives its top
    // screen; a presented plain screen is returned as is, and a plain root with nothing presented
    // gives null.
    auto *stack = qobject_cast<NavigationController *>(presented ? presented : root);
    return stack ? stack->topViewController() : presented;
}
