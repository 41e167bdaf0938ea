/*
 * End-to-end tests of the root screen against the operator server run by E2e::Fixture. Each test
 * seeds a driver on the operator and stores a driver record in the app. It then puts a fresh
 * QZRootController on the window and waits until the root's Tc/tokenLogin request is answered and
 * no RequestClass request is pending. After that it checks the signed fields, the stored record,
 * the presented screen, the error overlay texts and the version-check requests. The fixture starts
 * once per class, while init and cleanup give every test function and data row its own window and
 * app. A NotificationCenter observer counts relogin notifications into relogins_, which init
 * resets. The fixture's clock is advanced by hand so the app's timers and animations run.
 */
#include "AppDelegate.h"
#include "Clock.h"
#include "E2eFixture.h"
#include "E2eOperator.h"
#include "NavigationBar.h"
#include "MessageUdpSocket.h"
#include "NavigationController.h"
#include "NotificationCenter.h"
#include "PhoneWindow.h"
#include "Public.h"
#include "QZDockView.h"
#include "QZMenuCollectionViewCell.h"
#include "QZMenuController.h"
#include "QZMessageManageTool.h"
#include "QZRootController.h"
#include "QZSetLoginPasswordController.h"
#include "QZSettingController.h"
#include "QZUserInformationTool.h"
#include "QZUserLoginController.h"
#include "RequestClass.h"
#include "ServerMessageDispatch.h"
#include "StatusOverlay.h"
#include "UiTest.h"
#include "UserDefaults.h"
#include "UserModelInRun.h"

#include <QJsonDocument>
#include <QLabel>
#include <QtTest>

using namespace OuxunOperator;

namespace {
// Passed to the fixture as the app's device id and expected back in the device_id field. Seeding
// the driver with it makes the device match; the "other device" rows seed a different id instead.
const QString kDeviceId = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");
const QString kMobile = QStringLiteral("13800000000");
// Differs from the name the operator's profile returns ("张师傅"), so a Replaced row can tell that
// the reply overwrote the stored record.
const QString kStoredName = QStringLiteral("旧名字");

// Record is what becomes of the app's stored driver after the reply: overwritten by the profile,
// equal to the copy taken before, or gone. Shown is what the root presents: nothing, the
// set-password screen or the login screen.
enum class Record { Replaced, Kept, Removed };
enum class Shown { Nothing, SetPassword, Login };
} // namespace
// Needed so QTest::addColumn and QFETCH accept these enum types as data columns.
Q_DECLARE_METATYPE(Record)
Q_DECLARE_METATYPE(Shown)

// The root screen against ouxun-operator: a stored driver comes up on the hall with the dock, the
// token login is signed as the operator expects, each kind of reply leads to its screen and stored
// record, and the duty circle and occupied switch change the duty of the next location report.
class RootEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void storedDriverStartsOnTheHallWithTheDock();
    void tokenLoginReplies_data();
    void tokenLoginReplies();
    void logoutWinsOverALateTokenLoginReply_data();
    void logoutWinsOverALateTokenLoginReply();
    void dockChangesTheDutyOfTheNextReport();

private:
    // The driver record the app holds before the root comes.
    void storeAppDriver(qint64 id, const QString &mobile, const QString &token);
    QZRootController *startRoot();
    RequestRecord awaitTokenLogin();

    E2e::Fixture e2e_;
    std::unique_ptr<PhoneWindow> window_;
    std::unique_ptr<AppDelegate> app_;
    QPointer<QZRootController> root_;
    // Relogin notifications since init; only Login rows and the logout test expect exactly one.
    int relogins_ = 0;
    // Owner object for the NotificationCenter registration made once in initTestCase.
    QObject observer_;
};

void RootEndToEnd::initTestCase()
{
    // A failed start fails the whole class and reports the fixture's own error text.
    QVERIFY2(e2e_.start({.deviceId = kDeviceId, .freshSpeechQueue = true}), qPrintable(e2e_.error()));
    NotificationCenter::defaultCenter().addObserver(&observer_,
                                                    QLatin1String(ServerMessageDispatch::kReloginNotification), nullptr,
                                                    [this](const Notification &) { ++relogins_; });
}

void RootEndToEnd::init()
{
    // Clearing faults and the request log keeps a previous row's fault and requests out of
    // lastRequest and requests for this test.
    e2e_.beginTest();
    e2e_.op().clearFaults();
    e2e_.op().clearRequests();
    relogins_ = 0;
    window_ = std::make_unique<PhoneWindow>();
    app_ = E2e::showApp(window_.get());
    QVERIFY(app_);
}

void RootEndToEnd::cleanup()
{
    // The device token set by the hall test would otherwise appear as apns_token in later tests.
    UserDefaults::standard().remove(QStringLiteral("iOS_DeviceToken"));
    QVERIFY(E2e::closeApp(app_, window_));
}

void RootEndToEnd::cleanupTestCase() { e2e_.stop(); }

void RootEndToEnd::storeAppDriver(qint64 id, const QString &mobile, const QString &token)
{
    E2e::storeAppDriver(id, mobile, token, kStoredName);
}

QZRootController *RootEndToEnd::startRoot()
{
    // The root is created only after the stored driver is in place, since awaitTokenLogin then
    // expects the root's token login. root_ is a QPointer, so it turns null if the root is
    // deleted.
    root_ = new QZRootController;
    window_->setRootViewController(root_);
    return root_;
}

RequestRecord RootEndToEnd::awaitTokenLogin()
{
    // QTRY macros return from the enclosing function on failure. The immediately invoked lambdas
    // give them a void function to return from, so this function can still return a RequestRecord.
    [&] { QTRY_VERIFY(e2e_.op().lastRequest("Tc/tokenLogin") && e2e_.op().lastRequest("Tc/tokenLogin")->answered); }();
    // Waiting for no pending requests also covers follow-up requests started by the reply, such as
    // the version check.
    [&] { QTRY_COMPARE(RequestClass::pendingRequests(), 0); }();
    // The empty record is reached only after a failed wait.
    return e2e_.op().lastRequest("Tc/tokenLogin").value_or(RequestRecord());
}

void RootEndToEnd::storedDriverStartsOnTheHallWithTheDock()
{
    DriverSeed seed;
    seed.mobile = kMobile;
    seed.password = "123456";
    seed.token = "tok-1";
    const qint64 id = e2e_.op().seedDriver(seed);
    storeAppDriver(id, kMobile, "tok-1");
    // The stored device token is sent back as apns_token.
    UserDefaults::standard().setValue(QStringLiteral("iOS_DeviceToken"), QStringLiteral("0abc12ef"));
    // An unread system message: the menu shows its red dot.
    QZMessageManageTool::instance().insertMessageToMessageListTableWithData({{"create_time", "2016-11-24 10:00:00"},
                                                                             {"message_type", "1"},
                                                                             {"content", "欢迎使用鸥迅司机"},
                                                                             {"readFlag", "1"},
                                                                             {"user_id", QString::number(id)}});

    // The overlay is read right after startRoot, before the reply is handled.
    startRoot();
    // While the reply is on its way the overlay says what happens.
    QCOMPARE(StatusOverlay::shared().mode(), StatusOverlay::Mode::Loading);
    QCOMPARE(StatusOverlay::shared().text(), QString("正在检测登录，请稍候..."));
    const RequestRecord login = awaitTokenLogin();

    // Signed over mobile, token and device id, as the operator checks it.
    QCOMPARE(login.signature, SignatureCheck::Valid);
    QCOMPARE(login.field("mobile"), kMobile);
    QCOMPARE(login.field("token"), QString("tok-1"));
    QCOMPARE(login.field("device_id"), kDeviceId);
    QCOMPARE(login.field("apns_token"), QString("0abc12ef"));
    // The app stores the timestamp it signed with under signTime, so both must match.
    QCOMPARE(login.field("timestamp"), UserDefaults::standard().string("signTime"));
    QCOMPARE(login.field("sign"), login.expectedSign);

    // The hall, with the dock fully in view at the bottom.
    e2e_.clock().advance(0.1);
    QCOMPARE(root_->currentPage(), 1);
    auto *hallStack = qobject_cast<NavigationController *>(root_->controllers().at(1));
    QCOMPARE(hallStack->topViewController()->title(), QString("预约大厅"));
    QCOMPARE(hallStack->mapTo(window_.get(), QPoint(0, 0)), QPoint(0, 0));
    QVERIFY(root_->dockView()->isVisible());
    // Window height 667 minus dock height 96 puts the dock's top at y 571, so it sits fully in
    // view on the bottom edge, 375 wide.
    QCOMPARE(root_->dockView()->geometry(), QRect(0, 667 - 96, 375, 96));
    QCOMPARE(root_->dockView()->circleTitleLabel()->text(), QString("上班中"));
    // State 1 goes with the "上班中" circle title; location reports carry duty 1 for it as well.
    QCOMPARE(int(UserModelInRun::SharedModel().driverState()), 1);

    // The server's profile replaced the record; the driver has a password: only the version check.
    const QZUserInformationModel *driver = QZUserInformationTool::shareQZUserInformationTool().currentUserInfo();
    QVERIFY(driver);
    QCOMPARE(driver->user_id, QString::number(id));
    QCOMPARE(driver->name, QString("张师傅"));
    QCOMPARE(driver->login_token, QString("tok-1"));
    QTRY_COMPARE(e2e_.op().requests("More/update").size(), 1);
    QVERIFY(!root_->presentedViewController());
    QTRY_VERIFY(!StatusOverlay::shared().isShowing());
    QVERIFY(!UiTest::saveScreenshot(window_.get(), "root-hall-dock").isEmpty());

    // The grid menu, one page to the left; the dock has gone below the screen.
    QVERIFY(UiTest::click(UiTest::find(hallStack->navigationBar(), "leftBarButton")));
    // The page-move duration plus 0.05 s margin completes the slide to page 0.
    e2e_.clock().advance(QZRootController::kPageMoveDuration + 0.05);
    QCOMPARE(root_->currentPage(), 0);
    // A top edge at y 667, the window height, means the dock lies just below the screen.
    QCOMPARE(root_->dockView()->geometry().y(), 667);
    auto *menuStack = qobject_cast<NavigationController *>(root_->controllers().at(0));
    auto *menu = qobject_cast<QZMenuController *>(menuStack->topViewController());
    QVERIFY(menu);
    // Posting the new-message notification has the menu refresh its cells; item 6 is then checked
    // for the unread dot.
    NotificationCenter::defaultCenter().post(QLatin1String(ServerMessageDispatch::kReceiveNewMessage));
    QZMenuCollectionViewCell *messages = menu->theCollectionView()->cellForItemAtIndexPath(IndexPath(0, 6));
    QVERIFY(messages->redFlagView()->isVisible());
    QVERIFY(!UiTest::saveScreenshot(window_.get(), "root-grid-menu").isEmpty());

    // The settings screen, pushed from the menu.
    QVERIFY(UiTest::click(menu->theCollectionView()->cellForItemAtIndexPath(IndexPath(0, 7))));
    e2e_.clock().advance(0.5);
    QVERIFY(qobject_cast<QZSettingController *>(menuStack->topViewController()));
    QVERIFY(!root_->dockView()->isVisible());
    // While a pushed screen shows, the pages can't be scrolled and the dock is hidden.
    QVERIFY(!root_->scrollView()->isScrollEnabled());
    QVERIFY(!UiTest::saveScreenshot(window_.get(), "root-settings").isEmpty());
}

void RootEndToEnd::tokenLoginReplies_data()
{
    // setup is the key tokenLoginReplies uses to choose the seed mismatch or the fault the
    // operator replies with.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<Record>("record");
    QTest::addColumn<Shown>("shown");
    // The version check (More/update) is expected only on the rows where the reply carries error
    // 0.
    QTest::addColumn<bool>("versionCheck");
    // The only error text the overlay may show; empty means none.
    QTest::addColumn<QString>("errorText");

    QTest::newRow("0, haspwd 1") << "password" << Record::Replaced << Shown::Nothing << true << "";
    QTest::newRow("0, haspwd 0") << "no password" << Record::Replaced << Shown::SetPassword << true << "";
    // A profile lacking haspwd is treated like haspwd 0: the set-password screen.
    QTest::newRow("0, no haspwd in the reply")
        << "profile without haspwd" << Record::Replaced << Shown::SetPassword << true << "";
    QTest::newRow("1, no such account") << "unknown mobile" << Record::Removed << Shown::Login << false << "";
    QTest::newRow("2, token no longer valid") << "new token" << Record::Removed << Shown::Login << false << "";
    QTest::newRow("1000, bound to another device") << "other device" << Record::Removed << Shown::Login << false << "";
    // Error 3 keeps the record and asks for a password without a version check.
    QTest::newRow("3, no password") << "error 3" << Record::Kept << Shown::SetPassword << false << "";
    QTest::newRow("7, shown to the driver") << "error 7" << Record::Kept << Shown::Nothing << false << "账号已被冻结";
    // Non-JSON, HTTP 500 and a dropped connection all leave the record, the screen and the overlay
    // errors as they were.
    QTest::newRow("error page") << "non-JSON" << Record::Kept << Shown::Nothing << false << "";
    QTest::newRow("HTTP 500") << "http 500" << Record::Kept << Shown::Nothing << false << "";
    QTest::newRow("transport failure") << "drop" << Record::Kept << Shown::Nothing << false << "";
}

void RootEndToEnd::tokenLoginReplies()
{
    QFETCH(QString, setup);
    QFETCH(Record, record);
    QFETCH(Shown, shown);
    QFETCH(bool, versionCheck);
    QFETCH(QString, errorText);

    DriverSeed seed;
    seed.mobile = kMobile;
    // Each mismatch is seeded on the operator side only; the app always stores token tok-1 and,
    // apart from the "unknown mobile" row, kMobile.
    seed.password = setup == "no password" ? QString() : QStringLiteral("123456");
    seed.token = setup == "new token" ? QStringLiteral("tok-2") : QStringLiteral("tok-1");
    seed.deviceId = setup == "other device" ? QStringLiteral("OTHER-DEVICE") : kDeviceId;
    const qint64 id = e2e_.op().seedDriver(seed);
    storeAppDriver(id, setup == "unknown mobile" ? QStringLiteral("13900000009") : kMobile, "tok-1");
    // A copy taken before the root starts, so Kept rows can compare the whole model.
    const QZUserInformationModel before = *QZUserInformationTool::shareQZUserInformationTool().currentUserInfo();

    // Built from the operator's real profile with haspwd removed and the success fields added, so
    // only the missing flag differs from an accepted reply.
    if (setup == "profile without haspwd") {
        QJsonObject reply = e2e_.op().driverProfile(id);
        reply.remove("haspwd");
        reply.insert("error", 0);
        reply.insert("errormsg", "");
        reply.insert("login_token", "tok-1");
        e2e_.op().setFault("Tc/tokenLogin", Fault::reply(reply));
    } else if (setup == "error 3") {
        e2e_.op().setFault("Tc/tokenLogin", Fault::error(3, "请先设置登录密码"));
    } else if (setup == "error 7") {
        e2e_.op().setFault("Tc/tokenLogin", Fault::error(7, "账号已被冻结"));
    } else if (setup == "non-JSON") {
        e2e_.op().setFault("Tc/tokenLogin", Fault::nonJson());
    } else if (setup == "http 500") {
        e2e_.op().setFault("Tc/tokenLogin", Fault::http500());
    } else if (setup == "drop") {
        e2e_.op().setFault("Tc/tokenLogin", Fault::drop());
    }

    // The spy QObject is the connection's context, so the lambda stops when spy goes out of scope
    // at the end of the row.
    QStringList errorsShown;
    QObject spy;
    connect(&StatusOverlay::shared(), &StatusOverlay::changed, &spy, [&errorsShown] {
        if (StatusOverlay::shared().mode() == StatusOverlay::Mode::Error)
            errorsShown << StatusOverlay::shared().text();
    });
    startRoot();
    const RequestRecord login = awaitTokenLogin();
    QCOMPARE(login.signature, SignatureCheck::Valid);
    // Settling lets the events that follow the reply run before the results are read.
    e2e_.settle();

    const QZUserInformationModel *after = QZUserInformationTool::shareQZUserInformationTool().currentUserInfo();
    switch (record) {
    case Record::Replaced:
        QVERIFY(after);
        QCOMPARE(after->user_id, QString::number(id));
        QCOMPARE(after->name, QString("张师傅"));
        QCOMPARE(after->car_num, QString("京B12345"));
        break;
    case Record::Kept:
        QVERIFY(after);
        QCOMPARE(*after, before);
        break;
    case Record::Removed:
        QVERIFY(!after);
        break;
    }
    // Only rows that end on the login screen post exactly one relogin notification.
    QCOMPARE(relogins_, shown == Shown::Login ? 1 : 0);

    auto *presented = qobject_cast<NavigationController *>(root_->presentedViewController());
    switch (shown) {
    case Shown::Nothing:
        QVERIFY(!presented);
        break;
    case Shown::SetPassword:
        QVERIFY(presented);
        QVERIFY(qobject_cast<QZSetLoginPasswordController *>(presented->topViewController()));
        QCOMPARE(presented->topViewController()->title(), QString("设置密码"));
        break;
    case Shown::Login:
        QVERIFY(presented);
        QVERIFY(qobject_cast<QZUserLoginController *>(presented->topViewController()));
        break;
    }
    QCOMPARE(e2e_.op().requests("More/update").size(), versionCheck ? 1 : 0);
    // The overlay may fire changed several times with the same text; only distinct texts are
    // compared.
    errorsShown.removeDuplicates();
    QCOMPARE(errorsShown, errorText.isEmpty() ? QStringList() : QStringList{errorText});
    // The root stays the window's root in every case.
    QCOMPARE(window_->rootViewController(), root_.data());
    // Page 1 is the hall.
    QCOMPARE(root_->currentPage(), 1);
}

void RootEndToEnd::logoutWinsOverALateTokenLoginReply_data()
{
    QTest::addColumn<QString>("reply");
    // Replies that would otherwise store, keep or remove the driver, or show an error; in every
    // row the logout must decide the outcome.
    QTest::newRow("0, haspwd 1") << "password";
    QTest::newRow("0, haspwd 0") << "no password";
    QTest::newRow("3, no password") << "error 3";
    QTest::newRow("1000, bound to another device") << "other device";
    QTest::newRow("7, shown to the driver") << "error 7";
}

void RootEndToEnd::logoutWinsOverALateTokenLoginReply()
{
    QFETCH(QString, reply);
    DriverSeed seed;
    seed.mobile = kMobile;
    seed.password = reply == "no password" ? QString() : QStringLiteral("123456");
    seed.token = QStringLiteral("tok-1");
    seed.deviceId = reply == "other device" ? QStringLiteral("OTHER-DEVICE") : kDeviceId;
    const qint64 id = e2e_.op().seedDriver(seed);
    storeAppDriver(id, kMobile, "tok-1");
    if (reply == "error 3")
        e2e_.op().setFault("Tc/tokenLogin", Fault::error(3, "请先设置登录密码"));
    else if (reply == "error 7")
        e2e_.op().setFault("Tc/tokenLogin", Fault::error(7, "账号已被冻结"));

    // The account is used on another device while the token login is on its way: the message of
    // type 6 reaches the app before the reply does.
    QObject spy;
    // Fires on each request the operator receives. Once the token login has arrived and a driver
    // is still stored, it dispatches a type-6 message, so the logout lands before the reply is
    // handled. The stored-driver check stops it after the logout removes the record.
    connect(&e2e_.op(), &OperatorServer::requestReceived, &spy, [this] {
        if (e2e_.op().lastRequest("Tc/tokenLogin") && QZUserInformationTool::shareQZUserInformationTool().currentUserInfo())
            ServerMessageDispatch::dispatchRealTimeMessage(QVariantMap{{"msg_type", 6}}, "1", nullptr);
    });
    QStringList errorsShown;
    connect(&StatusOverlay::shared(), &StatusOverlay::changed, &spy, [&errorsShown] {
        if (StatusOverlay::shared().mode() == StatusOverlay::Mode::Error)
            errorsShown << StatusOverlay::shared().text();
    });
    startRoot();
    awaitTokenLogin();
    e2e_.settle();
    // Presentation duration plus margin lets the login screen finish appearing.
    e2e_.clock().advance(ViewController::kPresentationDuration + 0.05);

    // The logout won: nobody stored, the login screen once, nothing of the reply.
    QVERIFY(!QZUserInformationTool::shareQZUserInformationTool().currentUserInfo());
    // Exactly one relogin, even for the "other device" reply, which would lead to the login screen
    // by itself.
    QCOMPARE(relogins_, 1);
    auto *presented = qobject_cast<NavigationController *>(root_->presentedViewController());
    QVERIFY(presented);
    QVERIFY(qobject_cast<QZUserLoginController *>(presented->topViewController()));
    QCOMPARE(e2e_.op().requests("More/update").size(), 0);
    errorsShown.removeDuplicates();
    // The error 7 text must not appear: only the logged-in-elsewhere text is shown.
    QCOMPARE(errorsShown, QStringList{QString::fromUtf8(ServerMessageDispatch::kLoggedInElsewhereText)});
}

void RootEndToEnd::dockChangesTheDutyOfTheNextReport()
{
    DriverSeed seed;
    seed.mobile = kMobile;
    seed.password = "123456";
    seed.token = "tok-1";
    seed.deviceId = kDeviceId;
    const qint64 id = e2e_.op().seedDriver(seed);
    storeAppDriver(id, kMobile, "tok-1");
    startRoot();
    awaitTokenLogin();

    // A position is set before the socket call so reports have coordinates.
    UserModelInRun::SharedModel().setLatitude(39.915119);
    UserModelInRun::SharedModel().setLongitude(116.403963);
    MessageUdpSocket::defaultUdpSocket().connectedToHost("127.0.0.1", 8081, true);
    // The first report follows the connectedToHost call and carries duty 1 for the freshly
    // logged-in driver.
    QTRY_COMPARE(e2e_.op().reports().size(), 1);
    QCOMPARE(e2e_.op().reports().last().driverId, id);
    QCOMPARE(e2e_.op().reports().last().duty, 1);

    // Advances 5 s and waits for exactly one report more than reportsBefore (1, 2, then 3), then
    // returns the duty of that newest report.
    auto nextReportDuty = [this](int reportsBefore) {
        e2e_.clock().advance(5.0);
        [&] { QTRY_COMPARE(e2e_.op().reports().size(), reportsBefore + 1); }();
        return e2e_.op().reports().last().duty;
    };
    QZDockView *dock = root_->dockView();

    // Duty values seen in the reports: 1 on duty, 3 off duty, 2 occupied.
    QVERIFY(UiTest::click(dock->circleBackgroundView())); // off duty
    QCOMPARE(nextReportDuty(1), 3);
    QVERIFY(!UiTest::saveScreenshot(window_.get(), "root-dock-off-duty").isEmpty());
    QVERIFY(UiTest::click(dock->circleBackgroundView())); // on duty again
    QCOMPARE(nextReportDuty(2), 1);
    QVERIFY(UiTest::click(dock->emptyCarButton())); // occupied
    QCOMPARE(nextReportDuty(3), 2);
    // The operator's own record of the driver also follows the last report: still online, duty 2.
    QVERIFY(e2e_.op().driver(id)->online);
    QCOMPARE(e2e_.op().driver(id)->duty, 2);
}

// The moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(RootEndToEnd)
#include "tst_root_e2e.moc"
