// The application object through the app's states: launch steps in order (with the advertisement
// request), subscriptions across inactive and active, pushes by state, the device token, the
// relogin handler over whatever the root presents, and termination.
#include "AdAccountTool.h"
#include "AlertController.h"
#include "AppDelegate.h"
#include "AppSettings.h"
#include "Application.h"
#include "Clock.h"
#include "IdleTimer.h"
#include "LocationService.h"
#include "LoopbackHttpServer.h"
#include "MapManager.h"
#include "MessageUdpSocket.h"
#include "NavigationController.h"
#include "NotificationCenter.h"
#include "PhoneWindow.h"
#include "Public.h"
#include "QZUserInformationTool.h"
#include "QZUserLoginController.h"
#include "RemotePushClient.h"
#include "ServerMessageDispatch.h"
#include "ShareService.h"
#include "SpeechSynthesizer.h"
#include "TestHome.h"
#include "UiTest.h"
#include "UserDefaults.h"
#include "UserModelInRun.h"

#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QtTest>
#include <memory>

namespace {
// What the application object is told, in order.
class StepRecorder : public ApplicationDelegate {
public:
    // Each callback appends a fixed word, so a test compares the whole sequence of transitions at
    // once.
    QStringList steps;
    void applicationWillResignActive(Application *) override { steps << "resign"; }
    void applicationDidEnterBackground(Application *) override { steps << "background"; }
    void applicationWillEnterForeground(Application *) override { steps << "foreground"; }
    void applicationDidBecomeActive(Application *) override { steps << "active"; }
    void applicationWillTerminate(Application *) override { steps << "terminate"; }
};

// Saves a driver with a login token in the shared user tool, so relogin and push handling have an
// account to remove. The city defaults to 289, which the ad request must carry.
void storeDriver(const QString &city = QStringLiteral("289"))
{
    QZUserInformationModel driver;
    driver.user_id = QStringLiteral("7");
    driver.mobile = QStringLiteral("13800000000");
    driver.city_id = city;
    driver.login_token = QStringLiteral("tok");
    QZUserInformationTool::shareQZUserInformationTool().saveAccount(driver);
}

// An account counts as stored while the tool returns current user info.
bool driverStored() { return QZUserInformationTool::shareQZUserInformationTool().currentUserInfo() != nullptr; }

// Only visible alerts are kept, so hidden ones among the window's children are left out.
QList<AlertController *> alertsOn(PhoneWindow *window)
{
    QList<AlertController *> shown;
    for (AlertController *a : window->findChildren<AlertController *>())
        if (a->isVisible())
            shown << a;
    return shown;
}
} // namespace

class LifecycleTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void stateStepsGoThroughInactive();
    void windowDecidesTheState();
    void subscriptionsHeldOnceAcrossInactiveAndActive();
    void pushesActedOnOnlyWhenInactiveOrInBackground_data();
    void pushesActedOnOnlyWhenInactiveOrInBackground();
    void pushThatStartedTheAppIsNotActedOn();
    void deviceTokenText_data();
    void deviceTokenText();
    void reloginOverWhatTheRootPresents_data();
    void reloginOverWhatTheRootPresents();
    void launchStepsByBackgroundRefresh_data();
    void launchStepsByBackgroundRefresh();

private:
    ManualClock &clock() { return **clock_; }
    void settle(double seconds = 1.0);

    std::unique_ptr<TestHome> home_;
    std::unique_ptr<ScopedManualClock> clock_;
    std::unique_ptr<LoopbackHttpServer> api_;
    std::unique_ptr<PhoneWindow> window_;
    std::unique_ptr<AppDelegate> app_;
};

void LifecycleTest::initTestCase()
{
    // Nothing of a real operator is reached: the push gateway is a closed port.
    qputenv("OUXUN_PUSH_HOST", "127.0.0.1");
    // Set once for the whole run, before any test creates a push client.
    qputenv("OUXUN_PUSH_PORT", "1");
}

void LifecycleTest::init()
{
    home_ = std::make_unique<TestHome>();
    clock_ = std::make_unique<ScopedManualClock>();
    // Every API request is answered with an empty JSON array, and OUXUN_API_HOST points the app at
    // the server's port before anything else in init runs.
    api_ = std::make_unique<LoopbackHttpServer>();
    api_->reply = "[]";
    qputenv("OUXUN_API_HOST", "127.0.0.1:" + QByteArray::number(api_->port()));
    // Shared singletons are reloaded or reset, so accounts and state from an earlier test do not
    // carry over.
    QZUserInformationTool::shareQZUserInformationTool().reload();
    AdAccountTool::shareAdAccountTool().reload();
    Application::shared().reset();
    window_ = std::make_unique<PhoneWindow>();
    window_->setRootViewController(new ViewController);
    QVERIFY(UiTest::showWindow(window_.get()));
    app_ = std::make_unique<AppDelegate>();
    // The delegate gets the window before it becomes the application's delegate, so any callback
    // it receives already has a window.
    app_->setWindow(window_.get());
    Application::shared().setDelegate(app_.get());
}

void LifecycleTest::cleanup()
{
    // The delegate goes first and the application is reset before the window, so nothing calls
    // into a destroyed delegate. Shared sockets, services and the account follow, and the server,
    // clock and home go last.
    app_.reset();
    Application::shared().reset();
    window_.reset();
    UiTest::processDeferredDeletes();
    MessageUdpSocket::resetDefaultUdpSocket();
    LocationService::resetBackgroundRefreshStatus();
    QZUserInformationTool::shareQZUserInformationTool().removeAccount();
    api_.reset();
    clock_.reset();
    home_.reset();
}

void LifecycleTest::settle(double seconds)
{
    // Advance, run queued events, advance again, so work scheduled by timers that fired in the
    // first step runs in the second; with the default that is two seconds of clock in all.
    clock().advance(seconds);
    QCoreApplication::processEvents();
    clock().advance(seconds);
}

void LifecycleTest::stateStepsGoThroughInactive()
{
    StepRecorder recorder;
    Application &application = Application::shared();
    application.setDelegate(&recorder);
    application.setApplicationState(Application::State::Active);
    application.setApplicationState(Application::State::Inactive);
    application.setApplicationState(Application::State::Active);
    application.setApplicationState(Application::State::Background);
    application.setApplicationState(Application::State::Active);
    // Active to Inactive reports resign, and Inactive to Active reports only active. Active to
    // Background reports resign then background, and Background to Active reports foreground then
    // active.
    QCOMPARE(recorder.steps, QStringList({"active", "resign", "active", "resign", "background", "foreground", "active"}));
    QCOMPARE(application.applicationState(), Application::State::Active);
}

void LifecycleTest::windowDecidesTheState()
{
    QCOMPARE(Application::stateOfWindow(window_.get()), Application::State::Active);
    // Another window takes the focus: shown, but no longer in front.
    {
        PhoneWindow other;
        QVERIFY(UiTest::showWindow(&other));
        // Focus moves asynchronously, so the state is polled until it changes.
        QTRY_COMPARE(Application::stateOfWindow(window_.get()), Application::State::Inactive);
    }
    window_->hide();
    QCOMPARE(Application::stateOfWindow(window_.get()), Application::State::Background);
    QVERIFY(UiTest::showWindow(window_.get()));
    QTRY_COMPARE(Application::stateOfWindow(window_.get()), Application::State::Active);
    // A null window counts as background.
    QCOMPARE(Application::stateOfWindow(nullptr), Application::State::Background);

    // After launch the state follows the window.
    StepRecorder recorder;
    Application &application = Application::shared();
    application.setDelegate(&recorder);
    application.launch(window_.get());
    QTRY_COMPARE(application.applicationState(), Application::State::Active);
    window_->hide();
    QTRY_COMPARE(application.applicationState(), Application::State::Background);
    // Only the last two steps are compared, since launch records its own steps first.
    QCOMPARE(recorder.steps.mid(recorder.steps.size() - 2), QStringList({"resign", "background"}));
    application.setApplicationIconBadgeNumber(3);
    // The badge number shows as a (3) prefix on the window title.
    QVERIFY(window_->windowTitle().startsWith(QStringLiteral("(3)")));
    QVERIFY(UiTest::showWindow(window_.get()));
    QTRY_COMPARE(application.applicationState(), Application::State::Active);
    QCOMPARE(recorder.steps.mid(recorder.steps.size() - 2), QStringList({"foreground", "active"}));
    // Terminating twice tells the delegate only once.
    application.terminate();
    application.terminate();
    QCOMPARE(recorder.steps.count("terminate"), 1);
}

void LifecycleTest::subscriptionsHeldOnceAcrossInactiveAndActive()
{
    auto &center = NotificationCenter::defaultCenter();
    const QString relogin = QLatin1String(ServerMessageDispatch::kReloginNotification);
    const QString newOrder = QLatin1String(ServerMessageDispatch::kNewOrderNotification);
    Application &application = Application::shared();
    // Nothing is subscribed before the first activation.
    QCOMPARE(center.observationCount(app_.get(), relogin), 0);

    // An incoming call: active, inactive, active again.
    application.setApplicationState(Application::State::Active);
    application.setApplicationState(Application::State::Inactive);
    application.setApplicationState(Application::State::Active);
    // Two activations leave one observation per notification, not two.
    QCOMPARE(center.observationCount(app_.get(), relogin), 1);
    QCOMPARE(center.observationCount(app_.get(), newOrder), 1);

    // A relogin notice runs the handler once: one login screen.
    storeDriver();
    center.post(relogin);
    // The account is removed as soon as the notice is posted; the login screen only appears after
    // the clock settles.
    QVERIFY(!driverStored());
    settle();
    auto *stack = qobject_cast<NavigationController *>(window_->rootViewController()->presentedViewController());
    QVERIFY(stack);
    QVERIFY(qobject_cast<QZUserLoginController *>(stack->topViewController()));
    QCOMPARE(stack->viewControllers().size(), 1);

    // In the background nobody listens; back in front, once again.
    application.setApplicationState(Application::State::Background);
    QCOMPARE(center.observationCount(app_.get(), relogin), 0);
    QCOMPARE(center.observationCount(app_.get(), newOrder), 0);
    storeDriver();
    center.post(relogin);
    // With nobody listening the notice changes nothing, and the account stays.
    QVERIFY(driverStored());
    application.setApplicationState(Application::State::Active);
    QCOMPARE(center.observationCount(app_.get(), relogin), 1);
    QCOMPARE(center.observationCount(app_.get(), newOrder), 1);

    // Termination ends them.
    app_->applicationWillTerminate(&application);
    QCOMPARE(center.observationCount(app_.get(), relogin), 0);
    QCOMPARE(center.observationCount(app_.get(), newOrder), 0);
}

void LifecycleTest::pushesActedOnOnlyWhenInactiveOrInBackground_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("acted");
    // A push acts only when the app is not active.
    QTest::newRow("active") << int(Application::State::Active) << false;
    QTest::newRow("inactive") << int(Application::State::Inactive) << true;
    QTest::newRow("background") << int(Application::State::Background) << true;
}

void LifecycleTest::pushesActedOnOnlyWhenInactiveOrInBackground()
{
    QFETCH(int, state);
    QFETCH(bool, acted);
    Application::shared().setApplicationState(Application::State(state));
    // A logout push; when acted on, it removes the stored account.
    const QVariantMap loggedOut{{"aps", QVariantMap{{"alert", "您的账号已在其他设备登录"}}}, {"msg_type", 6}};

    storeDriver();
    QList<RemotePushClient::FetchResult> results;
    app_->applicationDidReceiveRemoteNotification(loggedOut, [&results](RemotePushClient::FetchResult r) { results << r; });
    QCOMPARE(driverStored(), !acted);
    // The handler form reports NewData once whether or not the push was acted on.
    QCOMPARE(results, QList<RemotePushClient::FetchResult>{RemotePushClient::FetchResult::NewData});

    // The older form without a handler acts the same.
    storeDriver();
    app_->applicationDidReceiveRemoteNotification(loggedOut);
    QCOMPARE(driverStored(), !acted);
}

void LifecycleTest::pushThatStartedTheAppIsNotActedOn()
{
    Application::shared().setApplicationState(Application::State::Background);
    storeDriver();
    const QVariantMap payload{{"aps", QVariantMap{{"alert", "x"}}}, {"msg_type", 6}};
    // A push passed in the launch options leaves the account in place, even in the background.
    app_->handleRemoteNotificationWhenAppNotStartWithSource(
        {{QLatin1String(AppDelegate::kLaunchOptionsRemoteNotificationKey), payload}});
    QVERIFY(driverStored());
}

void LifecycleTest::deviceTokenText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("0A BC ...") << QByteArray::fromHex("0abc1234567890abcdef00112233445566778899aabbccddeeff0011223344ff");
    QTest::newRow("all zero") << QByteArray(32, '\0');
    QTest::newRow("short") << QByteArray::fromHex("0abc");
}

void LifecycleTest::deviceTokenText()
{
    QFETCH(QByteArray, bytes);
    // The description starts with an angle bracket; deviceTokenText must turn it back into the
    // plain lower-case hex of the bytes.
    const QString description = RemotePushClient::tokenDescription(bytes);
    QVERIFY(description.startsWith(QLatin1Char('<')));
    QCOMPARE(AppDelegate::deviceTokenText(description), QString::fromLatin1(bytes.toHex()));

    app_->applicationDidRegisterForRemoteNotificationsWithDeviceToken(bytes);
    UserDefaults::reopen(); // written through to the disk
    const QString stored = UserDefaults::standard().string(QLatin1String(AppDelegate::kDeviceTokenKey));
    QCOMPARE(stored, QString::fromLatin1(bytes.toHex()));
    // The leading zero is kept in the stored text, not dropped.
    if (bytes.startsWith("\x0a\xbc"))
        QVERIFY(stored.startsWith(QStringLiteral("0abc")));

    // A failed registration keeps it.
    app_->applicationDidFailToRegisterForRemoteNotificationsWithError(QStringLiteral("refused"));
    QCOMPARE(UserDefaults::standard().string(QLatin1String(AppDelegate::kDeviceTokenKey)), stored);
}

void LifecycleTest::reloginOverWhatTheRootPresents_data()
{
    QTest::addColumn<int>("presented"); // screens presented over the root first: 0, 1 or 2 deep
    QTest::addColumn<int>("notices");   // relogin notices
    QTest::addColumn<bool>("settleBetween");
    QTest::newRow("nothing presented") << 0 << 1 << true;
    QTest::newRow("a pop-up presented") << 1 << 1 << true;
    QTest::newRow("a screen presenting another") << 2 << 1 << true;
    QTest::newRow("second notice while the login shows") << 1 << 2 << true;
    // With settleBetween false the notices arrive within the same turn, before any login screen is
    // up.
    QTest::newRow("second notice in the same turn") << 1 << 2 << false;
    QTest::newRow("third notice, nothing presented") << 0 << 3 << false;
}

void LifecycleTest::reloginOverWhatTheRootPresents()
{
    QFETCH(int, presented);
    QFETCH(int, notices);
    QFETCH(bool, settleBetween);
    ViewController *root = window_->rootViewController();
    QPointer<ViewController> first;
    // Builds the chain of presented screens: the root presents the first, and at depth 2 the first
    // presents another.
    if (presented >= 1) {
        first = new ViewController;
        QVERIFY(root->presentViewController(first, false));
    }
    if (presented >= 2)
        QVERIFY(first->presentViewController(new ViewController, false));

    // A last order id is stored so the test can see relogin clear it.
    UserDefaults::standard().setValue(QLatin1String(AppDelegate::kLastOrderIdKey), QStringLiteral("99"));
    storeDriver();
    for (int i = 0; i < notices; ++i) {
        // The handler is called directly, with an empty notice.
        app_->respondsReloginNotification(Notification{});
        if (settleBetween)
            settle();
    }
    settle();
    // Deferred deletes are flushed so the dismissed screens are really gone before the guarded
    // pointer is checked.
    UiTest::processDeferredDeletes();

    QVERIFY(!driverStored());
    QVERIFY(!UserDefaults::standard().contains(QLatin1String(AppDelegate::kLastOrderIdKey)));
    QVERIFY(!first); // what was presented is gone
    auto *stack = qobject_cast<NavigationController *>(root->presentedViewController());
    QVERIFY(stack);
    QVERIFY(qobject_cast<QZUserLoginController *>(stack->topViewController()));
    QVERIFY(stack->isAppeared());
    // The delegate keeps the stack it presented, and that is the stack on the root.
    QCOMPARE(app_->loginStack(), stack);
    QCOMPARE(stack->presentedViewController(), nullptr); // no login stacked on the login
    // Exactly one login screen, however many notices came.
    QCOMPARE(window_->findChildren<QZUserLoginController *>().size(), 1);
    if (presented == 1 && notices == 1)
        QVERIFY(!UiTest::saveScreenshot(window_.get(), QStringLiteral("relogin-login-screen")).isEmpty());
}

void LifecycleTest::launchStepsByBackgroundRefresh_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("alert"); // empty: none, and a location service
    QTest::newRow("available") << int(LocationService::BackgroundRefreshStatus::Available) << "";
    QTest::newRow("denied") << int(LocationService::BackgroundRefreshStatus::Denied)
                            << "没有后台应用刷新功能，鸥迅司机不能正常使用。去 设置 > 鸥迅司机 > 允许\"鸥迅司机\"访问后台应用刷新";
    QTest::newRow("restricted") << int(LocationService::BackgroundRefreshStatus::Restricted)
                                << "这个程序的功能是有限的,因为后台应用程序刷新是禁用的。";
}

void LifecycleTest::launchStepsByBackgroundRefresh()
{
    QFETCH(int, status);
    QFETCH(QString, alert);
    LocationService::setBackgroundRefreshStatus(LocationService::BackgroundRefreshStatus(status));
    // A local UDP socket on a port chosen by the system receives what the message channel sends;
    // the environment points the app at it.
    QUdpSocket locationServer;
    QVERIFY(locationServer.bind(QHostAddress::LocalHost, 0));
    qputenv("OUXUN_LOCATION_HOST", "127.0.0.1");
    qputenv("OUXUN_LOCATION_UDP_PORT", QByteArray::number(locationServer.localPort()));
    qputenv("OUXUN_NMEA_FILE", ":/nmea/beijing-loop.nmea");
    // The channel and the run model are reset so they pick up the new environment and start from
    // zero.
    MessageUdpSocket::resetDefaultUdpSocket();
    UserModelInRun::SharedModel().reset();
    storeDriver(QStringLiteral("289"));

    Application &application = Application::shared();
    application.launch(window_.get());

    // The advertisement request went first, for the stored driver's city, signed.
    QTRY_COMPARE(api_->requests.size(), 1);
    QVERIFY(api_->requests.first().path.endsWith(QStringLiteral("/taxi/index.php/Mobile/Ad/getAdForCity")));
    const QMap<QString, QString> form = api_->requests.first().form;
    QCOMPARE(form.value("city_id"), QStringLiteral("289"));
    QCOMPARE(form.value("pos_type"), QStringLiteral("0"));
    QCOMPARE(form.value("obj_type"), QStringLiteral("2"));
    // The sign is the MD5 of city_id, pos_type and obj_type joined, then the timestamp, then the
    // salt; for city 289 the text starts with 28902.
    QCOMPARE(form.value("sign"), Public::md5String("28902" + form.value("timestamp") + AppSettings::signSalt()));

    // The steps: device id, kits, push registration, channel with its report at once, speech,
    // sharing, idle timer.
    QVERIFY(!app_->deviceUUID().isEmpty());
    QCOMPARE(Public::getCurrentDeviceUUID(), app_->deviceUUID());
    QVERIFY(MapManager::isStarted());
    QCOMPARE(app_->pushClient()->notificationTypes(), 7);
    QTRY_VERIFY(locationServer.hasPendingDatagrams());
    // The first datagram the channel sends must be 26 bytes long.
    QCOMPARE(locationServer.receiveDatagram().data().size(), 26);
    QVERIFY(SpeechSynthesizer::utilityParameters().startsWith(QStringLiteral("appid=")));
    QCOMPARE(ShareService::shared().activePlatforms(), QList<int>({997, 998}));
    QCOMPARE(ShareService::shared().configuration(998).value("app_id").toString(), AppSettings::qqAppId());
    QVERIFY(IdleTimer::shared().isIdleTimerDisabled());

    const QList<AlertController *> alerts = alertsOn(window_.get());
    if (alert.isEmpty()) {
        QVERIFY(alerts.isEmpty());
        QVERIFY(app_->locationService());
        QVERIFY(app_->locationService()->isUpdating());
        QVERIFY(app_->locationService()->allowsBackgroundLocationUpdates());
        // Three seconds of clock let the location service feed the shared model a non-zero
        // latitude.
        clock().advance(3);
        QTRY_VERIFY(UserModelInRun::SharedModel().latitude() != 0);
    } else {
        QCOMPARE(alerts.size(), 1);
        QCOMPARE(alerts.first()->title(), QStringLiteral("提示"));
        QCOMPARE(alerts.first()->message(), alert);
        QCOMPARE(alerts.first()->actions().size(), 1);
        QCOMPARE(alerts.first()->actions().first().title, QStringLiteral("确定"));
        QVERIFY(!app_->locationService());
        // Without a location service the model keeps its zero coordinates.
        clock().advance(3);
        QCOMPARE(UserModelInRun::SharedModel().latitude(), 0.0);
        QCOMPARE(UserModelInRun::SharedModel().longitude(), 0.0);
    }

    // Termination: the channel closes for good and the location stops.
    application.terminate();
    MessageUdpSocket &channel = MessageUdpSocket::defaultUdpSocket();
    // After termination the channel has no connect timer and the location service is gone.
    QVERIFY(!channel.connectedTimer());
    QVERIFY(!app_->locationService());
    // Datagrams already queued are drained first, so any arriving during the next 30 clock seconds
    // would mean the channel kept sending.
    while (locationServer.hasPendingDatagrams())
        locationServer.receiveDatagram();
    clock().advance(30);
    QCoreApplication::processEvents();
    QVERIFY(!locationServer.hasPendingDatagrams());
    QVERIFY(!channel.shouldReConnected());
    // Unset so later tests do not read the NMEA file.
    qunsetenv("OUXUN_NMEA_FILE");
}

QTEST_MAIN(LifecycleTest)
#include "tst_lifecycle.moc"
