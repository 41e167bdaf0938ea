// The app's start against ouxun-operator in one process: with nobody logged in it asks for the
// launch advertisement of city 131 and shows the login screen after the launch page's second; with
// a stored driver the advertisement shows for its duration minus one second, opens its real page on
// a tap, counts down in full again on return, and the root follows; a logged-in-elsewhere push in
// the background logs the driver out.
#include "AdAccountTool.h"
#include "AppDelegate.h"
#include "Application.h"
#include "Clock.h"
#include "E2eFixture.h"
#include "E2eOperator.h"
#include "Images.h"
#include "LocationService.h"
#include "MessageUdpSocket.h"
#include "NavigationController.h"
#include "PhoneWindow.h"
#include "QZAdvertisementController.h"
#include "QZAdvertisementDetailController.h"
#include "QZConfigController.h"
#include "QZRootController.h"
#include "QZUserInformationTool.h"
#include "QZUserLoginController.h"
#include "RemotePushClient.h"
#include "RequestClass.h"
#include "StatusOverlay.h"
#include "UiTest.h"
#include "UserDefaults.h"

#include <QJsonObject>
#include <QtTest>
#include <memory>

using namespace OuxunOperator;

namespace {
// Whether the widget shows anything yet: more than one colour in its area of the window.
bool hasDrawn(QWidget *widget)
{
    const QImage image = widget->window()->grab(QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size())).toImage();
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            if (image.pixel(x, y) != image.pixel(0, 0))
                return true;
    return false;
}
} // namespace

class StartupEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void firstLaunchAsksForTheAdvertisementAndTheLogin();
    void advertisementPageAndRootThenLoggedOutByPush();

private:
    void launch();
    ViewController *root() const { return window_->rootViewController(); }
    QZUserLoginController *loginOnScreen() const;
    bool acknowledged(qint64 pushId) const;

    E2e::Fixture e2e_;
    std::unique_ptr<AppDelegate> app_;
    std::unique_ptr<PhoneWindow> window_;
};

void StartupEndToEnd::init()
{
    QVERIFY2(e2e_.start({.pushGateway = true}), qPrintable(e2e_.error()));
    qunsetenv("OUXUN_NMEA_FILE");
    LocationService::resetBackgroundRefreshStatus();
    QZUserInformationTool::shareQZUserInformationTool().reload();
    AdAccountTool::shareAdAccountTool().reload();
    Application::shared().reset();
}

void StartupEndToEnd::cleanup()
{
    Application::shared().terminate();
    MessageUdpSocket::resetDefaultUdpSocket();
    app_.reset();
    Application::shared().reset();
    window_.reset();
    UiTest::processDeferredDeletes();
    StatusOverlay::shared().dismiss();
    QTRY_COMPARE(RequestClass::pendingRequests(), 0);
    QZUserInformationTool::shareQZUserInformationTool().removeAccount();
    e2e_.stop();
}

void StartupEndToEnd::launch()
{
    app_ = std::make_unique<AppDelegate>();
    window_.reset(AppDelegate::instantiateMainWindow());
    app_->setWindow(window_.get());
    Application::shared().setDelegate(app_.get());
    Application::shared().launch(window_.get());
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    QTRY_COMPARE(Application::shared().applicationState(), Application::State::Active);
}

QZUserLoginController *StartupEndToEnd::loginOnScreen() const
{
    auto *stack = qobject_cast<NavigationController *>(root()->presentedViewController());
    return stack ? qobject_cast<QZUserLoginController *>(stack->topViewController()) : nullptr;
}

bool StartupEndToEnd::acknowledged(qint64 pushId) const
{
    const QList<PushRecord> pushes = e2e_.op().pushes();
    return std::any_of(pushes.cbegin(), pushes.cend(), [pushId](const PushRecord &p) { return p.id == pushId && p.acknowledged; });
}

void StartupEndToEnd::firstLaunchAsksForTheAdvertisementAndTheLogin()
{
    launch();
    auto *stack = qobject_cast<NavigationController *>(root());
    QVERIFY(stack);
    QVERIFY(qobject_cast<QZConfigController *>(stack->topViewController()));

    // The advertisement of city 131, validly signed; the reply is stored.
    QTRY_COMPARE(e2e_.op().requests("Ad/getAdForCity").size(), 1);
    const RequestRecord request = e2e_.op().requests("Ad/getAdForCity").first();
    QCOMPARE(request.field("city_id"), QStringLiteral("131"));
    QCOMPARE(request.field("pos_type"), QStringLiteral("0"));
    QCOMPARE(request.field("obj_type"), QStringLiteral("2"));
    QCOMPARE(request.signature, SignatureCheck::Valid);
    QTRY_VERIFY(AdAccountTool::shareAdAccountTool().currentAdInfo());
    QVERIFY(!UiTest::saveScreenshot(window_.get(), QStringLiteral("e2e-launch-page")).isEmpty());

    // The device registered for pushes with the gateway.
    QTRY_VERIFY(!UserDefaults::standard().string(QLatin1String(AppDelegate::kDeviceTokenKey)).isEmpty());
    QCOMPARE(UserDefaults::standard().string(QLatin1String(AppDelegate::kDeviceTokenKey)),
             OperatorServer::pushTokenFor(RemotePushClient::installationId()));

    // The launch page's second: nobody is stored, so the login screen.
    e2e_.clock().advance(0.99);
    QVERIFY(!loginOnScreen());
    e2e_.clock().advance(0.02);
    QVERIFY(loginOnScreen());
    e2e_.clock().advance(ViewController::kPresentationDuration + 0.05);
    QVERIFY(loginOnScreen()->isAppeared());
    QVERIFY(qobject_cast<QZConfigController *>(stack->topViewController())); // the page stays below
    QVERIFY(!UiTest::saveScreenshot(window_.get(), QStringLiteral("e2e-first-launch-login")).isEmpty());
}

void StartupEndToEnd::advertisementPageAndRootThenLoggedOutByPush()
{
    DriverSeed seed;
    seed.mobile = QStringLiteral("13800000000");
    seed.password = QStringLiteral("123456");
    seed.token = QStringLiteral("tok-1");
    seed.cityId = 131;
    const qint64 driverId = e2e_.op().seedDriver(seed);
    QVERIFY(driverId > 0);
    e2e_.op().setAdvertisement(0, {{"id", 1}, {"version", 2}, {"duration", 5}, {"name", QStringLiteral("鸥迅司机招募")}});
    // The driver of the last run, as the login stored it.
    QZUserInformationModel driver;
    driver.user_id = QString::number(driverId);
    driver.mobile = seed.mobile;
    driver.login_token = seed.token;
    driver.city_id = QStringLiteral("131");
    QZUserInformationTool::shareQZUserInformationTool().saveAccount(driver);

    launch();
    QTRY_VERIFY(AdAccountTool::shareAdAccountTool().currentAdInfo());
    QCOMPARE(AdAccountTool::shareAdAccountTool().currentAdInfo()->version, QStringLiteral("2"));
    QCOMPARE(e2e_.op().requests("Ad/getAdForCity").first().signature, SignatureCheck::Valid);

    // After the launch page's second the advertisement, for 5 - 1 seconds unless tapped.
    e2e_.clock().advance(1.0);
    QPointer<QZAdvertisementController> ad = qobject_cast<QZAdvertisementController *>(root());
    QVERIFY(ad);
    const qint64 placeholder = imageNamed(QZConfigController::launchImageNameForScreen(window_->screen())).cacheKey();
    QTRY_VERIFY(ad->jumpButton()->isVisible());
    QVERIFY(ad->theBannerImage()->pixmap().cacheKey() != placeholder); // its image came from the operator
    QVERIFY(!UiTest::saveScreenshot(window_.get(), QStringLiteral("e2e-advertisement")).isEmpty());
    e2e_.clock().advance(2.0);
    QCOMPARE(root(), ad.data());

    // A tap opens its page, a real page of the operator.
    QVERIFY(UiTest::click(ad->theBannerImage()));
    e2e_.clock().advance(ViewController::kPresentationDuration + 0.05);
    QPointer<QZAdvertisementDetailController> page = qobject_cast<QZAdvertisementDetailController *>(ad->presentedViewController());
    QVERIFY(page);
    QCOMPARE(page->titleLabel()->text(), QStringLiteral("鸥迅司机招募"));
    QVERIFY(page->webviewURL().endsWith(QStringLiteral("/taxi/ad/1.html")));
    QTRY_VERIFY_WITH_TIMEOUT(!page->theWebView()->isLoading() && !page->theWebView()->title().isEmpty(), 20000);
    QTRY_COMPARE(StatusOverlay::shared().mode(), StatusOverlay::Mode::Hidden);
    QCOMPARE(page->theWebView()->title(), QStringLiteral("鸥迅司机招募"));
    // The page asks for the title-bar share button from its main frame.
    QTRY_VERIFY_WITH_TIMEOUT(!page->show_shareDict().isEmpty(), 10000);
    // The page's first painted frame comes a little after its load: its area is one flat colour
    // until then.
    QTRY_VERIFY_WITH_TIMEOUT(hasDrawn(page->theWebView()), 10000);
    QVERIFY(!UiTest::saveScreenshot(window_.get(), QStringLiteral("e2e-advertisement-page")).isEmpty());
    e2e_.clock().advance(10);
    QCOMPARE(root(), ad.data());

    // Back: the countdown starts again in full, and the root follows 4 seconds later.
    QVERIFY(UiTest::click(page->backButton()));
    e2e_.clock().advance(3.9);
    QCOMPARE(root(), ad.data());
    e2e_.clock().advance(0.2);
    QVERIFY(qobject_cast<QZRootController *>(root()));
    QVERIFY(!UiTest::saveScreenshot(window_.get(), QStringLiteral("e2e-root")).isEmpty());

    // Logged in elsewhere: a push while in front is not acted on, one in the background is.
    const QString token = UserDefaults::standard().string(QLatin1String(AppDelegate::kDeviceTokenKey));
    QVERIFY(!token.isEmpty());
    QTRY_VERIFY(e2e_.op().connectedPushDevices().contains(token));
    const QJsonObject loggedOut{{"msg_type", 6}, {"content", QStringLiteral("您的账号已在其他设备登录，请重新登录")}};
    const qint64 first = e2e_.op().push(token, loggedOut);
    QTRY_VERIFY(acknowledged(first));
    QVERIFY(QZUserInformationTool::shareQZUserInformationTool().currentUserInfo());
    QVERIFY(!loginOnScreen());

    Application::shared().setFollowsWindow(false);
    Application::shared().setApplicationState(Application::State::Background);
    const qint64 second = e2e_.op().push(token, loggedOut);
    QTRY_VERIFY(acknowledged(second));
    QVERIFY(!QZUserInformationTool::shareQZUserInformationTool().currentUserInfo());
    e2e_.clock().advance(ViewController::kPresentationDuration + 0.05);
    QVERIFY(loginOnScreen());
}

QTEST_MAIN(StartupEndToEnd)
#include "tst_startup_e2e.moc"
