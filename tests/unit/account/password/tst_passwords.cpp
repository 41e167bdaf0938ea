/*
 * Tests the set, change and forgot-password screens. Their static `validationError` functions are
 * checked by table. Then each screen is driven in a phone window by typing, taps and the fake
 * clock against the loopback server. Set-password is presented modally in its own navigation
 * controller over a bare root. Change-password is pushed over a bare menu screen, and
 * forgot-password over the login screen. `init` stores the sample driver before every test, which
 * is why requests carry id 27. `cleanup` restores the default phone screen that `resetFormLifts`
 * replaces.
 */
#include "AccountScreenTest.h"
#include "Button.h"
#include "Clock.h"
#include "LoopbackHttpServer.h"
#include "NavigationController.h"
#include "PhoneScreen.h"
#include "PhoneWindow.h"
#include "QZBaseNavigationController.h"
#include "QZBaseTableView.h"
#include "QZForgotPasswordController.h"
#include "QZHighlightButton.h"
#include "QZModifyPasswordController.h"
#include "QZSetLoginPasswordController.h"
#include "QZUserInformationTool.h"
#include "QZUserLoginController.h"
#include "QZUserRegistNormalCell.h"
#include "RequestClass.h"
#include "StatusOverlay.h"
#include "TextField.h"
#include "UiTest.h"
#include "ViewController.h"

#include <QtTest>

namespace {
// Messages shared by the table rows and the UI tests, so one literal covers each rule.
const QString kMismatch = QStringLiteral("两次输入的密码不一致，请重新输入!");
const QString kNoNewPassword = QStringLiteral("请输入新密码!");
const QString kSetSuccess = QStringLiteral("设置成功，下次可以用新密码登录啦");

// The profile the operator answers a password change with: a new login token among the rest.
const QByteArray kChangedProfile = R"({"error":0,"errormsg":"","id":"27","mobile":"13800000000","name":"张师傅",
"haspwd":"1","login_token":"tok-27-new","city_id":"131","car_num":"京B12345","tc_name":"BJ0001","simple_name":"东城出租"})";

// An empty concrete screen used as a root or menu, so a dismissal or pop can be seen without any
// other app screen.
class ScreenUnderRoot : public ViewController {};
} // namespace

// The three login-password screens: their checks, the requests they send and what each does with
// the reply, the reset screen's SMS code and how its form lifts on the small screens.
class PasswordsTest : public AccountScreenTest {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void checks_data();
    void checks();
    void failedCheckSendsNothing_data();
    void failedCheckSendsNothing();
    void setPasswordSendsTheRepetitionAndDismisses();
    void setPasswordRejectedStays();
    void leavingSetPasswordSendsNothing_data();
    void leavingSetPasswordSendsNothing();
    void changePasswordReplacesTheStoredRecord();
    void resetByCodeReturnsToLogin();
    void resetSendCodeReplies_data();
    void resetSendCodeReplies();
    void resetFormLifts_data();
    void resetFormLifts();

private:
    void showWindow();
    void presentSetPassword();
    void pushOnLogin(ViewController *screen);
    void type(const char *fieldName, const QString &text);
    TextField *modifyField(int row);

    // Guarded pointers read null once a screen is deleted, which the tests use to prove a screen
    // went away.
    QPointer<ViewController> root_;
    QPointer<QZBaseNavigationController> nav_;
    QPointer<QZUserLoginController> login_;
    QPointer<QZSetLoginPasswordController> set_;
    QPointer<QZModifyPasswordController> modify_;
    QPointer<QZForgotPasswordController> reset_;
};

void PasswordsTest::init()
{
    setUpScreenTest();
    // Every test starts with the sample driver stored, so the set and change requests can take the
    // driver's id from it.
    storeDriver(sampleDriver());
}

void PasswordsTest::cleanup()
{
    tearDownScreenTest();
    PhoneScreen::setMain(PhoneScreen());
}

void PasswordsTest::showWindow()
{
    window_ = std::make_unique<PhoneWindow>();
    QVERIFY(UiTest::showWindow(window_.get()));
}

// The set screen is wrapped in its own navigation controller and presented without animation, so
// `isAppeared` holds at once.
void PasswordsTest::presentSetPassword()
{
    showWindow();
    root_ = new ScreenUnderRoot();
    window_->setRootViewController(root_);
    set_ = new QZSetLoginPasswordController();
    QVERIFY(root_->presentViewController(new QZBaseNavigationController(set_), false));
    QVERIFY(set_->isAppeared());
}

// The login screen sits at the root so a successful reset can be seen to pop back to it.
void PasswordsTest::pushOnLogin(ViewController *screen)
{
    showWindow();
    login_ = new QZUserLoginController();
    nav_ = new QZBaseNavigationController(login_);
    window_->setRootViewController(nav_);
    nav_->pushViewController(screen, false);
    QVERIFY(screen->isAppeared());
}

// Finds the field by object name anywhere in the window, types into it, then lets half a second
// pass for the keyboard.
void PasswordsTest::type(const char *fieldName, const QString &text)
{
    auto *field = UiTest::find<TextField>(window_.get(), QLatin1String(fieldName));
    QVERIFY2(field, fieldName);
    QVERIFY2(UiTest::typeText(field, text), fieldName);
    clock().advance(0.5);
}

// The change screen is a table of normal cells; a row without a visible cell yields null.
TextField *PasswordsTest::modifyField(int row)
{
    auto *cell = qobject_cast<QZUserRegistNormalCell *>(
        modify_->theTableView()->cellForRowAtIndexPath(IndexPath(0, row)));
    return cell ? cell->inputContentTextField() : nullptr;
}

void PasswordsTest::checks_data()
{
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QStringList>("values"); // reset: phone, code, password, again; change: old, new, again
    QTest::addColumn<QString>("error");
    QTest::newRow("set: fine") << "set" << QStringList{"abc123", "abc123"} << "";
    // The first field is checked first. An empty first field reports no new password even when the
    // repetition is filled, while an empty repetition reports a mismatch.
    QTest::newRow("set: empty first, repetition filled") << "set" << QStringList{"", "abc123"} << kNoNewPassword;
    QTest::newRow("set: empty repetition") << "set" << QStringList{"abc123", ""} << kMismatch;
    // The comparison is case-sensitive, so "abc123" and "ABC123" do not match.
    QTest::newRow("set: case differs") << "set" << QStringList{"abc123", "ABC123"} << kMismatch;
    QTest::newRow("change: fine, lower case") << "change" << QStringList{"old1", "newpass", "newpass"} << "";
    QTest::newRow("change: no old") << "change" << QStringList{"", "newpass", "newpass"} << "请输入旧密码!";
    // The literal "(null)" counts as an empty old password.
    QTest::newRow("change: old (null)") << "change" << QStringList{"(null)", "newpass", "newpass"} << "请输入旧密码!";
    QTest::newRow("change: no new") << "change" << QStringList{"old1", "", ""} << kNoNewPassword;
    QTest::newRow("change: empty repetition") << "change" << QStringList{"old1", "newpass", ""} << kMismatch;
    QTest::newRow("reset: fine") << "reset" << QStringList{"13800000000", "4321", "pw", "pw"} << "";
    // The phone check accepts this 11-digit landline-style number but rejects the 10-digit number
    // in the next row.
    QTest::newRow("reset: landline") << "reset" << QStringList{"01012345678", "4321", "pw", "pw"} << "";
    QTest::newRow("reset: bad phone") << "reset" << QStringList{"1380000000", "4321", "pw", "pw"}
                                      << "请输入正确的手机号码!";
    QTest::newRow("reset: no code") << "reset" << QStringList{"13800000000", "", "pw", "pw"} << "请输入验证码!";
    QTest::newRow("reset: no new") << "reset" << QStringList{"13800000000", "4321", "", "pw"} << kNoNewPassword;
    QTest::newRow("reset: empty repetition") << "reset" << QStringList{"13800000000", "4321", "pw", ""} << kMismatch;
}

void PasswordsTest::checks()
{
    QFETCH(QString, screen);
    QFETCH(QStringList, values);
    QFETCH(QString, error);
    // Set takes two strings and reset four, while change takes a map keyed `oldPassword`,
    // `newPassword` and `againPassword`.
    if (screen == "set")
        QCOMPARE(QZSetLoginPasswordController::validationError(values[0], values[1]), error);
    else if (screen == "change")
        QCOMPARE(QZModifyPasswordController::validationError(
                     {{"oldPassword", values[0]}, {"newPassword", values[1]}, {"againPassword", values[2]}}),
                 error);
    else
        QCOMPARE(QZForgotPasswordController::validationError(values[0], values[1], values[2], values[3]), error);
}

void PasswordsTest::failedCheckSendsNothing_data()
{
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QString>("error");
    // Each row is the first rule the screen trips: set has only the repetition typed, change's
    // repetition "newpas" differs from "newpass", and reset has no code typed.
    QTest::newRow("set") << "set" << kNoNewPassword;
    QTest::newRow("change") << "change" << kMismatch;
    QTest::newRow("reset") << "reset" << "请输入验证码!";
}

void PasswordsTest::failedCheckSendsNothing()
{
    QFETCH(QString, screen);
    QFETCH(QString, error);
    QList<TextField *> passwords;
    if (screen == "set") {
        presentSetPassword();
        type("againInputPasswordTextField", "abc123");
        passwords = {set_->inputPasswordTextField(), set_->againInputPasswordTextField()};
        QVERIFY(UiTest::click(set_->settingButton()));
    } else if (screen == "change") {
        modify_ = new QZModifyPasswordController();
        pushOnLogin(modify_);
        QVERIFY(UiTest::typeText(modifyField(0), "old1"));
        QVERIFY(UiTest::typeText(modifyField(1), "newpass"));
        QVERIFY(UiTest::typeText(modifyField(2), "newpas"));
        passwords = {modifyField(0), modifyField(1), modifyField(2)};
        QVERIFY(UiTest::click(UiTest::find(window_.get(), "submitButton")));
        // A failed check still leaves the typed repetition in the change screen's data source.
        QCOMPARE(modify_->showModifyPwdSource().value("againPassword").toString(), "newpas");
    } else {
        reset_ = new QZForgotPasswordController();
        pushOnLogin(reset_);
        type("inputPhoneTextField", "13800000000");
        type("inputPasswordTextField", "pw");
        type("againInputPasswordTextField", "pw");
        passwords = {reset_->inputPasswordTextField(), reset_->againInputPasswordTextField()};
        QVERIFY(UiTest::click(reset_->settingButton()));
    }
    QCOMPARE(message(), error);
    // Pending events run so any queued request would already be at the server before the empty
    // check.
    QCoreApplication::processEvents();
    QVERIFY(server_->requests.isEmpty());
    QCOMPARE(RequestClass::pendingRequests(), 0);
    // Every password field is masked, the old one too.
    for (TextField *field : std::as_const(passwords))
        QVERIFY2(field->isSecureTextEntry(), qPrintable(field->objectName()));
}

void PasswordsTest::setPasswordSendsTheRepetitionAndDismisses()
{
    presentSetPassword();
    QCOMPARE(set_->title(), "设置密码");
    type("inputPasswordTextField", "abc123");
    type("againInputPasswordTextField", "abc123");
    QVERIFY(!UiTest::saveScreenshot(window_.get(), "account-set-password").isEmpty());
    server_->reply = R"({"error":0,"errormsg":""})";
    QVERIFY(UiTest::click(set_->settingButton()));
    QCOMPARE(StatusOverlay::shared().text(), "正在设置，请稍候...");
    waitForReplies(1);
    // The request sends the stored driver's id 27 and the typed password.
    verifyLastRequest("Tc/setPwd", {{"id", "27"}, {"pwd", "abc123"}}, {"27", "abc123"});
    QCOMPARE(message(), kSetSuccess);
    // One second for the success message, then deferred deletes, after which both the screen and
    // its presented navigation controller are gone.
    clock().advance(1);
    UiTest::processDeferredDeletes();
    QVERIFY(!set_);
    QVERIFY(!root_->presentedViewController());
    // The stored driver stays as it was; the next token login tells the app about the password.
    QCOMPARE(*QZUserInformationTool::shareQZUserInformationTool().currentUserInfo(), sampleDriver());
}

void PasswordsTest::setPasswordRejectedStays()
{
    presentSetPassword();
    type("inputPasswordTextField", "abc123");
    type("againInputPasswordTextField", "abc123");
    // A server rejection shows its `errormsg`; the screen stays up and keeps the typed password.
    server_->reply = R"({"error":3,"errormsg":"密码不能少于6位"})";
    QVERIFY(UiTest::click(set_->settingButton()));
    waitForReplies(1);
    QCOMPARE(message(), "密码不能少于6位");
    clock().advance(1);
    QVERIFY(set_ && set_->isAppeared());
    QCOMPARE(set_->inputPasswordTextField()->text(), "abc123");
    // A reply nobody can read changes nothing either.
    server_->reply = "<html>502</html>";
    // The overlay is dismissed first, so the Hidden check after the unreadable reply reflects this
    // attempt, not the error still showing from the last one.
    StatusOverlay::shared().dismiss();
    QVERIFY(UiTest::click(set_->settingButton()));
    waitForReplies(2);
    clock().advance(1);
    QCOMPARE(StatusOverlay::shared().mode(), StatusOverlay::Mode::Hidden);
    QVERIFY(set_ && set_->isAppeared());
}

void PasswordsTest::leavingSetPasswordSendsNothing_data()
{
    QTest::addColumn<bool>("swipe");
    QTest::newRow("back item") << false;
    QTest::newRow("edge swipe") << true;
}

void PasswordsTest::leavingSetPasswordSendsNothing()
{
    QFETCH(bool, swipe);
    presentSetPassword();
    type("inputPasswordTextField", "abc123");
    // Leaving by the back item or by an edge swipe must both dismiss the screen without sending
    // anything.
    if (swipe)
        UiTest::swipeFromLeftEdge(window_.get(), 300);
    else
        QVERIFY(UiTest::click(UiTest::find(window_.get(), "leftBarButton")));
    clock().advance(1);
    UiTest::processDeferredDeletes();
    QVERIFY(!set_);
    QVERIFY(!root_->presentedViewController());
    QVERIFY(server_->requests.isEmpty());
}

void PasswordsTest::changePasswordReplacesTheStoredRecord()
{
    modify_ = new QZModifyPasswordController();
    auto *menu = new ScreenUnderRoot();
    showWindow();
    nav_ = new QZBaseNavigationController(menu);
    window_->setRootViewController(nav_);
    nav_->pushViewController(modify_, false);
    QCOMPARE(modify_->title(), "修改密码");
    QCOMPARE(modifyField(0)->placeholderText(), "输入旧密码");
    QVERIFY(UiTest::typeText(modifyField(0), "123456"));
    QVERIFY(UiTest::typeText(modifyField(1), "newpass"));
    QVERIFY(UiTest::typeText(modifyField(2), "newpass"));
    modify_->dismissKeyboard();
    clock().advance(0.5);
    QVERIFY(!UiTest::saveScreenshot(window_.get(), "account-modify-password").isEmpty());
    // The reply carries a new login token. The stored record is replaced from it, so its token and
    // `haspwd` come from the reply.
    server_->reply = kChangedProfile;
    QVERIFY(UiTest::click(UiTest::find(window_.get(), "submitButton")));
    QCOMPARE(StatusOverlay::shared().text(), "正在提交，请稍候...");
    waitForReplies(1);
    verifyLastRequest("Tc/changePwd", {{"id", "27"}, {"oldpwd", "123456"}, {"newpwd", "newpass"}},
                      {"27", "123456", "newpass"});
    const QZUserInformationModel *stored = QZUserInformationTool::shareQZUserInformationTool().currentUserInfo();
    QVERIFY(stored);
    QCOMPARE(stored->login_token, "tok-27-new");
    QCOMPARE(stored->haspwd, "1");
    QCOMPARE(message(), "修改成功，下次可以用新密码登录啦");
    clock().advance(1);
    // After one second the change screen has popped back to the menu.
    QCOMPARE(nav_->topViewController(), menu);
}

void PasswordsTest::resetByCodeReturnsToLogin()
{
    reset_ = new QZForgotPasswordController();
    pushOnLogin(reset_);
    QCOMPARE(reset_->title(), "忘记密码");
    type("inputPhoneTextField", "13900000002");
    server_->reply = R"({"error":0,"errormsg":""})";
    // The reset screen has its own code button, not a table cell; its title counts down with no
    // "s", unlike registration's.
    QVERIFY(UiTest::click(reset_->getVcodeButton()));
    QCOMPARE(StatusOverlay::shared().text(), "正在获取，请稍候...");
    waitForReplies(1);
    verifyLastRequest("Yc/sendMsg", {{"mobile", "13900000002"}}, {"13900000002"});
    QCOMPARE(message(), "验证码发送成功，请注意查收你的手机短信。");
    QVERIFY(reset_->inputVcodeTextField()->hasFocus());
    // The phone number cannot change while the countdown runs.
    QVERIFY(!reset_->inputPhoneTextField()->isEnabled());
    QVERIFY(!reset_->getVcodeButton()->isEnabled());
    clock().advance(0.5);
    QCOMPARE(reset_->getVcodeButton()->titleForState(Button::Normal), "重新发送(59)");
    clock().advance(2);
    // The text goes to the code field, which took the focus after the send.
    UiTest::commitText("8642");
    type("inputPasswordTextField", "abc123");
    type("againInputPasswordTextField", "abc123");
    reset_->dismissKeyboard();
    clock().advance(0.5);
    QVERIFY(!UiTest::saveScreenshot(window_.get(), "account-forgot-password").isEmpty());
    QVERIFY(UiTest::click(reset_->settingButton()));
    QCOMPARE(StatusOverlay::shared().text(), "正在设置，请稍候...");
    waitForReplies(2);
    verifyLastRequest("Tc/forgetPwd", {{"mobile", "13900000002"}, {"vcode", "8642"}, {"newpwd", "abc123"}},
                      {"13900000002", "8642", "abc123"});
    QCOMPARE(message(), kSetSuccess);
    clock().advance(1);
    QCOMPARE(nav_->topViewController(), login_.data());
    // The countdown went with the screen.
    clock().advance(60);
    UiTest::processDeferredDeletes();
    QVERIFY(!reset_);
}

void PasswordsTest::resetSendCodeReplies_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("shown");
    // A rejection shows the server's message; a non-JSON body or a JSON array shows the generic
    // failure. Every case leaves the overlay in error mode.
    QTest::newRow("rejected") << QByteArray(R"({"error":1,"errormsg":"手机号码格式不正确"})") << "手机号码格式不正确";
    QTest::newRow("not JSON") << QByteArray("<html>502 Bad Gateway</html>") << "验证码发送失败！";
    QTest::newRow("a JSON array") << QByteArray("[]") << "验证码发送失败！";
}

void PasswordsTest::resetSendCodeReplies()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, shown);
    reset_ = new QZForgotPasswordController();
    pushOnLogin(reset_);
    type("inputPhoneTextField", "13900000002");
    server_->reply = reply;
    QVERIFY(UiTest::click(reset_->getVcodeButton()));
    waitForReplies(1);
    QCOMPARE(message(), shown);
    QCOMPARE(StatusOverlay::shared().mode(), StatusOverlay::Mode::Error);
    // No countdown: the button and the phone field stay usable.
    clock().advance(2);
    QVERIFY(reset_->getVcodeButton()->isEnabled());
    QCOMPARE(reset_->getVcodeButton()->titleForState(Button::Normal), "获取验证码");
    QVERIFY(reset_->inputPhoneTextField()->isEnabled());
    // `time()` still holds its start value of 60, showing the countdown never started.
    QCOMPARE(reset_->time(), 60);
}

void PasswordsTest::resetFormLifts_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QString>("field");
    QTest::addColumn<double>("lift");
    // Lifts in points by screen size and focused field. On 320×480 the code field lifts 72 and the
    // password fields 108; on 320×568 only the repetition lifts, by 38; on 375×667 nothing lifts.
    QTest::newRow("640x960 phone") << QSize(320, 480) << "inputPhoneTextField" << 0.0;
    QTest::newRow("640x960 code") << QSize(320, 480) << "inputVcodeTextField" << 72.0;
    QTest::newRow("640x960 password") << QSize(320, 480) << "inputPasswordTextField" << 108.0;
    QTest::newRow("640x960 repetition") << QSize(320, 480) << "againInputPasswordTextField" << 108.0;
    QTest::newRow("640x1136 code") << QSize(320, 568) << "inputVcodeTextField" << 0.0;
    QTest::newRow("640x1136 repetition") << QSize(320, 568) << "againInputPasswordTextField" << 38.0;
    QTest::newRow("750x1334 password") << QSize(375, 667) << "inputPasswordTextField" << 0.0;
}

void PasswordsTest::resetFormLifts()
{
    QFETCH(QSize, screen);
    QFETCH(QString, field);
    QFETCH(double, lift);
    PhoneScreen::setMain(PhoneScreen(screen, 2));
    reset_ = new QZForgotPasswordController();
    pushOnLogin(reset_);
    QWidget *content = reset_->theContentBackgroundView();
    // The form's resting position is read before typing, as the base for the lift.
    const int restY = content->y();
    auto *input = UiTest::find<TextField>(window_.get(), field);
    QVERIFY(UiTest::typeText(input, "1"));
    clock().advance(0.5);
    QCOMPARE(reset_->contentLift(), lift);
    // The form moves up by the lift, truncated to whole pixels.
    QCOMPARE(content->y(), restY - int(lift));
    // The edited field is above the bar that rides on the keyboard.
    const QPoint fieldBottom = input->mapTo(reset_, QPoint(0, input->height()));
    // When a lift happens, the edited field's bottom must sit at or above the submit bar; with no
    // lift the check is skipped.
    QVERIFY2(fieldBottom.y() <= reset_->bottomSubmitBackgroundView()->y() || lift == 0,
             qPrintable(QString::number(fieldBottom.y())));
    if (screen == QSize(320, 480) && field == "againInputPasswordTextField")
        QVERIFY(!UiTest::saveScreenshot(window_.get(), "account-forgot-password-lifted").isEmpty());
    // Lowering the keyboard puts it back.
    reset_->dismissKeyboard();
    clock().advance(0.5);
    QCOMPARE(reset_->contentLift(), 0.0);
    QCOMPARE(content->y(), restY);
}

QTEST_MAIN(PasswordsTest)
#include "tst_passwords.moc"
