/*
 * Tests the login controller against a loopback HTTP server. Each test sets the reply body, shows
 * the login screen as the root of a new navigation stack, fills fields found by object name and
 * clicks. It then checks the request form and its sign, the status overlay, and which screen
 * follows. A message handler installed once for the run collects every logged line, which lets
 * passwordLogin check that neither the password nor the sign is logged. A simulated clock drives
 * the SMS-code countdown and the transitions.
 */
#include "AccountScreenTest.h"
#include "AppSettings.h"
#include "BoxView.h"
#include "Button.h"
#include "Clock.h"
#include "LoopbackHttpServer.h"
#include "NavigationController.h"
#include "PhoneWindow.h"
#include "Public.h"
#include "QZBaseNavigationController.h"
#include "QZForgotPasswordController.h"
#include "QZRootController.h"
#include "QZUserInformationTool.h"
#include "QZUserLoginController.h"
#include "QZUserRegistController.h"
#include "RequestClass.h"
#include "StatusOverlay.h"
#include "TestHome.h"
#include "TextField.h"
#include "UiTest.h"
#include "UserDefaults.h"

#include <QLabel>
#include <QtTest>

namespace {
// Every message logged during the current test; init empties it before each test.
QStringList capturedLog;
QtMessageHandler previousHandler = nullptr;
// Records the message and still passes it on to the handler installed before, so the normal test
// output is kept.
void capture(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    capturedLog << message;
    if (previousHandler)
        previousHandler(type, context, message);
}

// Successful login reply; passwordLogin compares each row's reply with this to decide whether that
// row should log in.
const QByteArray kProfile = R"({"error":0,"errormsg":"","id":"27","mobile":"13800000000","name":"张师傅","haspwd":"1",
"login_token":"tok-27","city_id":"131","car_num":"京B12345","tc_name":"BJ0001","simple_name":"首汽"})";
} // namespace

// The login screen: its checks, its two modes, the SMS-code request and both logins against a
// loopback server that answers as the test says.
class LoginTest : public AccountScreenTest {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void validationSendsNothing_data();
    void validationSendsNothing();
    void modeSwitch();
    void rememberedNumber_data();
    void rememberedNumber();
    void passwordLogin_data();
    void passwordLogin();
    void smsCodeLoginDecision_data();
    void smsCodeLoginDecision();
    void registeredReplyTable_data();
    void registeredReplyTable();
    void sendCodeReply_data();
    void sendCodeReply();
    void registrationAndPasswordReset();

private:
    void showLogin();
    TextField *field(const char *name) { return UiTest::find<TextField>(window_.get(), QLatin1String(name)); }
    Button *button(const char *name) { return UiTest::find<Button>(window_.get(), QLatin1String(name)); }

    QPointer<QZUserLoginController> login_;
    QPointer<QZBaseNavigationController> nav_;
};

// Installed once for the whole run; qInstallMessageHandler returns the previous handler, which
// capture chains to.
void LoginTest::initTestCase() { previousHandler = qInstallMessageHandler(capture); }

// Each test gets a new shown window but builds the login screen itself, since rememberedNumber and
// passwordLogin must store a number before the controller is created.
void LoginTest::init()
{
    setUpScreenTest();
    window_ = std::make_unique<PhoneWindow>();
    QVERIFY(UiTest::showWindow(window_.get()));
    capturedLog.clear();
}

void LoginTest::cleanup() { tearDownScreenTest(); }

// The login controller becomes the root of a new navigation stack set on the window; isAppeared
// confirms that it appeared at once.
void LoginTest::showLogin()
{
    login_ = new QZUserLoginController();
    nav_ = new QZBaseNavigationController(login_);
    window_->setRootViewController(nav_);
    QVERIFY(login_->isAppeared());
}

// Only an 11-digit number passes: a space, a +86 or 86- prefix, and ten digits all fail. The
// number is checked first, even in code mode. After that, password mode checks the password, and
// code mode ignores a typed password and reports the missing code. The 11-digit 01012345678 passes
// the number check and so reaches the code message.
void LoginTest::validationSendsNothing_data()
{
    QTest::addColumn<bool>("smsMode");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("error");
    const QString badPhone = "请输入正确的电话号码!";
    QTest::newRow("no number") << false << "" << "123456" << "" << badPhone;
    QTest::newRow("number with a space") << false << "138 0000 0000" << "123456" << "" << badPhone;
    QTest::newRow("country prefix") << false << "+8613800000000" << "123456" << "" << badPhone;
    QTest::newRow("ten digits") << false << "1380000000" << "123456" << "" << badPhone;
    QTest::newRow("bad number, code mode") << true << "86-13800000000" << "" << "1234" << badPhone;
    QTest::newRow("no password") << false << "13800000000" << "" << "1234" << "请输入密码！";
    QTest::newRow("password (null)") << false << "13800000000" << "(null)" << "" << "请输入密码！";
    QTest::newRow("code mode, password typed, no code") << true << "13800000000" << "123456" << "" << "请输验证码！";
    QTest::newRow("landline with 0") << true << "01012345678" << "" << "" << "请输验证码！";
}

void LoginTest::validationSendsNothing()
{
    QFETCH(bool, smsMode);
    QFETCH(QString, phone);
    QFETCH(QString, password);
    QFETCH(QString, code);
    QFETCH(QString, error);
    showLogin();
    if (smsMode)
        QVERIFY(UiTest::click(button("changeLoginWayButton")));
    // setText bypasses typing, so each field holds exactly the row's text.
    field("inputPhoneTextField")->setText(phone);
    field("inputPasswordTextField")->setText(password);
    field("inputVcodeTextField")->setText(code);
    QVERIFY(UiTest::click(button("loginButton")));
    QCOMPARE(message(), error);
    QCOMPARE(StatusOverlay::shared().mode(), StatusOverlay::Mode::Error);
    QCoreApplication::processEvents();
    QCOMPARE(RequestClass::pendingRequests(), 0);
    QVERIFY(server_->requests.isEmpty());
}

void LoginTest::modeSwitch()
{
    showLogin();
    auto *passwordBox = UiTest::find(window_.get(), "inputPasswordBackgroundView");
    auto *codeRow = UiTest::find(window_.get(), "inputVcodeFirstBackgroundView");
    auto *forgot = UiTest::find(window_.get(), "forgotpasswordView");
    Button *change = button("changeLoginWayButton");
    QVERIFY(login_->isPasswordLogin());
    QVERIFY(passwordBox->isVisible() && forgot->isVisible() && !codeRow->isVisible());
    QVERIFY(field("inputPasswordTextField")->isSecureTextEntry());
    QVERIFY(!UiTest::saveScreenshot(window_.get(), "account-login-password").isEmpty());

    // Typed before switching modes, to show that the password survives the round trip through code
    // mode.
    field("inputPasswordTextField")->setText("secret");
    QVERIFY(UiTest::click(change));
    QVERIFY(!login_->isPasswordLogin());
    QVERIFY(!passwordBox->isVisible() && !forgot->isVisible() && codeRow->isVisible());
    QCOMPARE(change->titleForState(Button::Normal), "密码登录");
    QVERIFY(!UiTest::saveScreenshot(window_.get(), "account-login-sms").isEmpty());

    QVERIFY(UiTest::click(change));
    QVERIFY(login_->isPasswordLogin());
    QCOMPARE(change->titleForState(Button::Normal), "手机验证码登录");
    QCOMPARE(field("inputPasswordTextField")->text(), "secret");
}

void LoginTest::rememberedNumber_data()
{
    // An invalid QVariant means nothing is stored; a stored (null) text shows as an empty field.
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("shown");
    QTest::newRow("none") << QVariant() << "";
    QTest::newRow("(null)") << QVariant("(null)") << "";
    QTest::newRow("number") << QVariant("13912345678") << "13912345678";
}

void LoginTest::rememberedNumber()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, shown);
    if (stored.isValid())
        UserDefaults::standard().setValue(QZUserLoginController::rememberedMobileKey(), stored);
    showLogin();
    QCOMPARE(field("inputPhoneTextField")->text(), shown);
}

void LoginTest::passwordLogin_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("error");  // empty: logged in
    QTest::newRow("success") << kProfile << "";
    QTest::newRow("wrong password") << QByteArray(R"({"error":2,"errormsg":"密码错误"})") << "密码错误";
    QTest::newRow("not JSON") << QByteArray("<html>502</html>") << "";
    QTest::newRow("JSON array") << QByteArray("[]") << "";
}

void LoginTest::passwordLogin()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, error);
    // Only the full profile reply counts as success; every other row must leave no user logged in.
    const bool success = reply == kProfile;
    // A different remembered number, so the test can see that it is replaced only on success.
    UserDefaults::standard().setValue(QZUserLoginController::rememberedMobileKey(), "13911111111");
    server_->reply = reply;
    showLogin();
    field("inputPhoneTextField")->setText("13800000000");
    // The & = + characters would break an unencoded form body, so the pwd comparison shows the
    // value arrives intact.
    field("inputPasswordTextField")->setText("pw&=+secret");
    QVERIFY(UiTest::click(button("loginButton")));
    QCOMPARE(StatusOverlay::shared().mode(), StatusOverlay::Mode::Loading);
    QCOMPARE(StatusOverlay::shared().text(), "正在登录，请稍候...");
    waitForReplies(1);

    const LoopbackHttpServer::Request &request = server_->requests.first();
    QCOMPARE(request.path, "/taxi/index.php/Mobile/Tc/login");
    QCOMPARE(request.form.keys(), QStringList({"device_id", "mobile", "pwd", "sign", "timestamp"}));
    QCOMPARE(request.form.value("pwd"), "pw&=+secret");
    QCOMPARE(request.form.value("device_id"), "6F9619FF-8B86-D011-B42D-00C04FC964FF");
    // The sign is the MD5 of mobile, password, device id, the sent timestamp and the salt, joined
    // in that order.
    QCOMPARE(request.form.value("sign"),
             Public::md5String("13800000000pw&=+secret6F9619FF-8B86-D011-B42D-00C04FC964FF" +
                               request.form.value("timestamp") + AppSettings::signSalt()));
    // Neither the body nor the password reaches the log.
    for (const QString &line : std::as_const(capturedLog))
        QVERIFY2(!line.contains("secret") && !line.contains(request.form.value("sign")), qPrintable(line));

    const QZUserInformationModel *driver = QZUserInformationTool::shareQZUserInformationTool().currentUserInfo();
    if (!success) {
        if (error.isEmpty())
            QCOMPARE(StatusOverlay::shared().mode(), StatusOverlay::Mode::Hidden);
        else
            QCOMPARE(message(), error);
        QVERIFY(!driver);
        clock().advance(1);
        QCOMPARE(window_->rootViewController(), nav_.data());
        QCOMPARE(UserDefaults::standard().string(QZUserLoginController::rememberedMobileKey()), "13911111111");
        return;
    }
    QVERIFY(driver);
    QCOMPARE(driver->user_id, "27");
    QCOMPARE(driver->login_token, "tok-27");
    QCOMPARE(UserDefaults::standard().string(QZUserLoginController::rememberedMobileKey()), "13800000000");
    QCOMPARE(StatusOverlay::shared().mode(), StatusOverlay::Mode::Success);
    QCOMPARE(StatusOverlay::shared().text(), "登录成功，正在跳转...");
    // At 0.24 s the login stack is still the root; the helper then checks the success message
    // against the switch away from it.
    clock().advance(0.24);
    QCOMPARE(window_->rootViewController(), nav_.data());
    verifySuccessMessageOutlastsTheLoginScreen("登录成功，正在跳转...", "account-login-success-over-root", 0.24);
}

// A reply counts as registered when checked is 1 or when it has a non-empty id; otherwise the
// registration screen is pushed. A body that is not JSON shows a validation-failure message
// instead of hiding the overlay.
void LoginTest::smsCodeLoginDecision_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("outcome");  // "root", "regist" or the message shown
    QTest::newRow("checked 1, no id") << QByteArray(R"({"error":0,"checked":"1","mobile":"13800000000","login_token":"t"})") << "root";
    QTest::newRow("checked 0, id") << QByteArray(R"({"error":0,"checked":"0","id":"12","mobile":"13800000000"})") << "root";
    QTest::newRow("checked 0, empty id") << QByteArray(R"({"error":0,"checked":"0","id":""})") << "regist";
    QTest::newRow("checked 0, no id") << QByteArray(R"({"error":0,"checked":"0"})") << "regist";
    QTest::newRow("rejected code") << QByteArray(R"({"error":3,"errormsg":"验证码错误"})") << "验证码错误";
    QTest::newRow("not JSON") << QByteArray("Bad gateway") << "亲，您手机号码验证失败了！";
}

void LoginTest::smsCodeLoginDecision()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, outcome);
    server_->reply = reply;
    showLogin();
    QVERIFY(UiTest::click(button("changeLoginWayButton")));
    field("inputPhoneTextField")->setText("13800000000");
    field("inputVcodeTextField")->setText("4321");
    QVERIFY(UiTest::click(button("loginButton")));
    waitForReplies(1);
    const LoopbackHttpServer::Request &request = server_->requests.first();
    QCOMPARE(request.path, "/taxi/index.php/Mobile/Tc/validate2");
    QCOMPARE(request.form.value("device_type"), "10");
    QCOMPARE(request.form.value("vcode"), "4321");
    QCOMPARE(request.form.value("pop_code"), "");
    QCOMPARE(request.form.value("city_id"), "131");  // nobody stored: the fallback city
    // Here the sign joins mobile, device type 10, device id, code, timestamp and salt, in that
    // order.
    QCOMPARE(request.form.value("sign"),
             Public::md5String("1380000000010" + request.form.value("device_id") + "4321" +
                               request.form.value("timestamp") + AppSettings::signSalt()));

    if (outcome == "root") {
        QCOMPARE(StatusOverlay::shared().text(), "登录成功，正在跳转...");
        clock().advance(0.3);
        QVERIFY(qobject_cast<QZRootController *>(window_->rootViewController()));
        return;
    }
    if (outcome == "regist") {
        clock().advance(1);
        QVERIFY(qobject_cast<QZUserRegistController *>(nav_->topViewController()));
        QVERIFY(!QZUserInformationTool::shareQZUserInformationTool().currentUserInfo());
        QCOMPARE(StatusOverlay::shared().mode(), StatusOverlay::Mode::Hidden);
        return;
    }
    QCOMPARE(message(), outcome);
    QCOMPARE(nav_->topViewController(), login_.data());
}

// isRegisteredReply accepts checked as a number as well as text. It treats a null checked with id
// 5 as registered, and an id of (null) text as no id.
void LoginTest::registeredReplyTable_data()
{
    QTest::addColumn<QVariantMap>("reply");
    QTest::addColumn<bool>("registered");
    QTest::newRow("checked number 1") << QVariantMap{{"checked", 1}} << true;
    QTest::newRow("checked 2, no id") << QVariantMap{{"checked", "2"}} << false;
    QTest::newRow("checked null, id") << QVariantMap{{"checked", QVariant::fromValue(nullptr)}, {"id", 5}} << true;
    QTest::newRow("id (null) text") << QVariantMap{{"checked", "0"}, {"id", "(null)"}} << false;
    QTest::newRow("nothing") << QVariantMap{} << false;
}

void LoginTest::registeredReplyTable()
{
    QFETCH(QVariantMap, reply);
    QFETCH(bool, registered);
    QCOMPARE(QZUserLoginController::isRegisteredReply(reply), registered);
}

// The bad-number row has an empty reply because no request is made; only its message is checked.
void LoginTest::sendCodeReply_data()
{
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("counting");
    QTest::newRow("sent") << "13800000000" << QByteArray(R"({"error":0,"errormsg":""})")
                          << "验证码发送成功，请注意查收你的手机短信。" << true;
    QTest::newRow("rejected") << "13800000000" << QByteArray(R"({"error":1,"errormsg":"发送过于频繁"})")
                              << "发送过于频繁" << false;
    QTest::newRow("not JSON") << "13800000000" << QByteArray("<html>error</html>") << "验证码发送失败！" << false;
    QTest::newRow("JSON but no object") << "13800000000" << QByteArray("[1]") << "验证码发送失败！" << false;
    QTest::newRow("bad number") << "1380000" << QByteArray() << "请输入正确的电话号码!" << false;
}

void LoginTest::sendCodeReply()
{
    QFETCH(QString, phone);
    QFETCH(QByteArray, reply);
    QFETCH(QString, shown);
    QFETCH(bool, counting);
    server_->reply = reply;
    showLogin();
    QVERIFY(UiTest::click(button("changeLoginWayButton")));
    TextField *phoneField = field("inputPhoneTextField");
    phoneField->setText(phone);
    Button *send = button("getVcodeButton");
    QVERIFY(UiTest::click(send));
    if (!reply.isEmpty()) {
        QCOMPARE(StatusOverlay::shared().text(), "正在获取，请稍候...");
        waitForReplies(1);
        const LoopbackHttpServer::Request &request = server_->requests.first();
        QCOMPARE(request.path, "/taxi/index.php/Mobile/Yc/sendMsg");
        QCOMPARE(request.form.keys(), QStringList({"mobile", "sign", "timestamp"}));
        QCOMPARE(request.form.value("sign"),
                 Public::md5String(phone + request.form.value("timestamp") + AppSettings::signSalt()));
    }
    QCOMPARE(message(), shown);
    if (!counting) {
        QVERIFY(send->isEnabled());
        QCOMPARE(send->titleForState(Button::Normal), "获取验证码");
        QVERIFY(phoneField->isEnabled());
        // time() is the countdown's remaining seconds, still at its starting 60 when nothing was
        // sent.
        QCOMPARE(login_->time(), 60);
        clock().advance(2);
        QCOMPARE(send->titleForState(Button::Normal), "获取验证码");
        return;
    }
    // Disabled from the reply on; the focus went to the code field.
    QVERIFY(!send->isEnabled());
    QVERIFY(!phoneField->isEnabled());
    QVERIFY(field("inputVcodeTextField")->hasFocus());
    clock().advance(0.5);
    QCOMPARE(send->titleForState(Button::Normal), "重新发送(59)");
    // A second request during the countdown is not sent.
    login_->clickGetVcodeButton();
    QCoreApplication::processEvents();
    QCOMPARE(server_->requests.size(), 1);
    QCOMPARE(RequestClass::pendingRequests(), 0);
    // After 58.5 simulated seconds the title shows 1. One more second ends the countdown, enables
    // both controls again and resets time to 60.
    clock().advance(58);
    QCOMPARE(send->titleForState(Button::Normal), "重新发送(1)");
    QVERIFY(!phoneField->isEnabled());
    clock().advance(1);
    QCOMPARE(send->titleForState(Button::Normal), "获取验证码");
    QVERIFY(send->isEnabled());
    QVERIFY(phoneField->isEnabled());
    QCOMPARE(login_->time(), 60);
}

void LoginTest::registrationAndPasswordReset()
{
    showLogin();
    auto *regist = UiTest::findButton(window_.get(), "注册");
    QVERIFY(regist);
    QVERIFY(UiTest::click(regist));
    clock().advance(1);
    QVERIFY(qobject_cast<QZUserRegistController *>(nav_->topViewController()));
    QCOMPARE(nav_->topViewController()->title(), "注册");
    // Popped without animation, so the login screen is on top again at once.
    nav_->popViewController(false);
    QCOMPARE(nav_->topViewController(), login_.data());

    QVERIFY(UiTest::click(UiTest::find(window_.get(), "forgotpasswordView")));
    clock().advance(1);
    QVERIFY(qobject_cast<QZForgotPasswordController *>(nav_->topViewController()));
    QCOMPARE(nav_->topViewController()->title(), "忘记密码");
    // Opening either screen sends no request.
    QVERIFY(server_->requests.isEmpty());
}

QTEST_MAIN(LoginTest)
#include "tst_login.moc"
