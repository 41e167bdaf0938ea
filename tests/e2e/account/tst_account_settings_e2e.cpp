/*
 * Drives the driver's own account screens end to end against an operator server run by the E2e
 * fixture, through the real app in a phone window. Each test seeds a driver on the operator,
 * starts the app, and taps and types through its screens. It then checks three things: the
 * requests the operator recorded (signature, fields, reply), the driver record the app stored, and
 * the operator's own view of the driver. The fixture is started once per case. init clears any
 * stored account and any status message, and cleanup closes the app and window, so every test
 * starts from a fresh app launch.
 */
#include "AppDelegate.h"
#include "Button.h"
#include "Clock.h"
#include "E2eFixture.h"
#include "E2eOperator.h"
#include "MessageUdpSocket.h"
#include "NavigationBar.h"
#include "NavigationController.h"
#include "NotificationCenter.h"
#include "PhoneWindow.h"
#include "Public.h"
#include "QZBaseTableView.h"
#include "QZCertificationController.h"
#include "QZCertificationNormalController.h"
#include "QZCertificationNormalGetCodeCell.h"
#include "QZCertificationSubmitController.h"
#include "QZForgotPasswordController.h"
#include "QZHighlightButton.h"
#include "QZMenuCollectionViewCell.h"
#include "QZMenuController.h"
#include "QZModifyPasswordController.h"
#include "QZPersonalInformationController.h"
#include "QZRootController.h"
#include "QZSetLoginPasswordController.h"
#include "QZUserInformationTool.h"
#include "QZUserLoginController.h"
#include "QZUserRegistNormalCell.h"
#include "RequestClass.h"
#include "ServerMessageDispatch.h"
#include "StatusOverlay.h"
#include "TextField.h"
#include "UiTest.h"

#include <QJsonDocument>
#include <QLabel>
#include <QtTest>
#include <functional>

using namespace OuxunOperator;

namespace {
// The JSON reply an operation got.
QJsonObject replyOf(const std::optional<RequestRecord> &record)
{
    // Gives an empty object when no request was recorded or the body does not parse as a JSON
    // object, so a lookup on it yields an undefined value and the comparison fails instead of
    // crashing.
    return record ? QJsonDocument::fromJson(record->replyBody).object() : QJsonObject();
}

// Passed to the fixture at start and also set on the driver seeded in
// firstPasswordAtStartThenLogin.
const QString kDeviceId = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");
// An ID-card number whose check character is x, and a bank card of 19 digits that passes the Luhn check.
const QString kIdCard = QStringLiteral("11010519491231002x");
const QString kBankCard = QStringLiteral("6222020200112233446");
} // namespace

// The driver's own account against ouxun-operator: a first password asked for at start and used for
// the next login, a changed password, a forgotten one reset with an SMS code, the personal
// information sent back unchanged, and the real-name certification rejected, corrected and passed.
class AccountSettingsEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void firstPasswordAtStartThenLogin();
    void changedPasswordReplacesTheRecord();
    void forgottenPasswordResetByCode();
    void personalInformationAndCertification();

private:
    // The app as started on the phone, with the driver record it holds (if any).
    void startApp();
    // Null when the window's root is not a QZRootController (for instance before the app is
    // shown), which is why the helpers below test it before use.
    QZRootController *root() const { return qobject_cast<QZRootController *>(window_->rootViewController()); }
    // The root with the hall shown and nothing presented over it.
    bool rootIsIdle() const
    {
        QZRootController *r = root();
        return r && r->isAppeared() && !r->presentedViewController() && !StatusOverlay::shared().isShowing();
    }
    // Page 0 of the root's controllers; showMenu scrolls the root to that page before this stack
    // is used.
    NavigationController *menuStack() const
    {
        return root() ? qobject_cast<NavigationController *>(root()->controllers().at(0)) : nullptr;
    }
    // Null unless the app currently has a login stack whose top screen is a T that has finished
    // appearing, so waiting on it also waits out push animations.
    template <class T>
    T *topOfLoginStack() const
    {
        auto *stack = qobject_cast<NavigationController *>(app_ ? app_->loginStack() : nullptr);
        auto *top = stack ? qobject_cast<T *>(stack->topViewController()) : nullptr;
        return top && top->isAppeared() ? top : nullptr;
    }
    // The login screen, and no message over it (a message takes the touches while it shows).
    bool loginShown() const
    {
        return topOfLoginStack<QZUserLoginController>() != nullptr && !StatusOverlay::shared().isShowing();
    }
    // Fails the test with the field's object name when typing does not go through, then lets the
    // UI settle briefly.
    void type(QWidget *field, const QString &text);
    // The grid menu, one page to the left of the hall.
    void showMenu();
    // Expects the login screen with no message over it, and returns once the login stack is gone
    // and the root is idle.
    void logInWithPassword(const QString &mobile, const QString &password);
    // The app holds the driver as a password login leaves it.
    qint64 loggedInDriver(const QString &mobile, const QString &password);

    // Started once in initTestCase; beginTest marks each test's start, and op() reaches the
    // operator's seeded data and recorded requests.
    E2e::Fixture e2e_;
    // Both the window and the app are replaced by startApp and released again by E2e::closeApp in
    // cleanup.
    std::unique_ptr<PhoneWindow> window_;
    std::unique_ptr<AppDelegate> app_;
};

void AccountSettingsEndToEnd::initTestCase()
{
    // A failed start aborts the whole case, with the fixture's own error as the message.
    QVERIFY2(e2e_.start({.deviceId = kDeviceId}), qPrintable(e2e_.error()));
}

void AccountSettingsEndToEnd::init()
{
    e2e_.beginTest();
    // With no stored account the app starts on the login screen, unless a test saves one first.
    QZUserInformationTool::shareQZUserInformationTool().removeAccount();
    // A message left over from the previous test would otherwise take the touches.
    StatusOverlay::shared().dismiss();
}

void AccountSettingsEndToEnd::cleanup()
{
    // QVERIFY in cleanup reports a failure to close against the test that just ran.
    QVERIFY(E2e::closeApp(app_, window_));
}

void AccountSettingsEndToEnd::cleanupTestCase() { e2e_.stop(); }

void AccountSettingsEndToEnd::startApp()
{
    window_.reset(AppDelegate::instantiateMainWindow());
    // startApp only verifies that an app came up; tests wait for the screen they expect
    // themselves.
    app_ = E2e::showApp(window_.get());
    QVERIFY(app_);
}

void AccountSettingsEndToEnd::type(QWidget *field, const QString &text)
{
    QVERIFY(field);
    QVERIFY2(UiTest::typeText(field, text), qPrintable(field->objectName()));
    // Gives the field's editing reactions time to run before the next step.
    e2e_.settle(0.3);
}

void AccountSettingsEndToEnd::showMenu()
{
    // Page 1 of the root is the hall; its left bar button scrolls the root to page 0, the menu.
    auto *hall = qobject_cast<NavigationController *>(root()->controllers().at(1));
    QVERIFY(UiTest::click(UiTest::find(hall->navigationBar(), "leftBarButton")));
    QVERIFY(e2e_.waitFor([this] { return root()->currentPage() == 0; }));
    e2e_.settle(0.5);
}

void AccountSettingsEndToEnd::logInWithPassword(const QString &mobile, const QString &password)
{
    QVERIFY(e2e_.waitFor([this] { return loginShown(); }));
    auto *phone = UiTest::find<TextField>(window_.get(), "inputPhoneTextField");
    // Cleared first so the field holds only the given number, whatever a previous login left in
    // it.
    phone->clear();
    type(phone, mobile);
    type(UiTest::find(window_.get(), "inputPasswordTextField"), password);
    QVERIFY(UiTest::click(UiTest::find(window_.get(), "loginButton")));
    // Both conditions are needed: the root is idle only after the login stack has been dismissed
    // and nothing is presented over it.
    QVERIFY(e2e_.waitFor([this] { return rootIsIdle() && !app_->loginStack(); }));
}

qint64 AccountSettingsEndToEnd::loggedInDriver(const QString &mobile, const QString &password)
{
    DriverSeed seed;
    seed.mobile = mobile;
    seed.password = password;
    // The operator returns the new driver's id, which the tests compare against request fields.
    const qint64 id = e2e_.op().seedDriver(seed);
    startApp();
    logInWithPassword(mobile, password);
    // QVERIFY inside the helpers only returns from those helpers, so a failed start or login is
    // reported as id 0 and the caller's QVERIFY(id) stops the test.
    return QTest::currentTestFailed() ? 0 : id;
}

void AccountSettingsEndToEnd::firstPasswordAtStartThenLogin()
{
    // A driver who came in by SMS code has no password; the app holds the driver from then.
    const QString mobile = QStringLiteral("13600000001");
    // Seeded with a token and the fixture's device id but no password, as a driver who only ever
    // used an SMS code.
    DriverSeed seed;
    seed.mobile = mobile;
    seed.token = QStringLiteral("tok-13600000001");
    seed.deviceId = kDeviceId;
    const qint64 id = e2e_.op().seedDriver(seed);
    QZUserInformationModel stored;
    // Every field is blanked first so the stored record carries only the id, mobile and token set
    // below.
    for (const QString &field : QZUserInformationModel::fieldNames())
        stored.setValue(field, QString());
    stored.user_id = QString::number(id);
    stored.mobile = mobile;
    stored.login_token = seed.token;
    // Saved before startApp, so the app starts by logging in with this token instead of showing
    // the login screen.
    QZUserInformationTool::shareQZUserInformationTool().saveAccount(stored);

    // At start the token login says there is no password: the set-password screen comes up.
    startApp();
    // The set-password screen is the top of a stack presented over the root, not part of the login
    // stack.
    QVERIFY(e2e_.waitFor([this] {
        auto *stack = root() ? qobject_cast<NavigationController *>(root()->presentedViewController()) : nullptr;
        auto *set = stack ? qobject_cast<QZSetLoginPasswordController *>(stack->topViewController()) : nullptr;
        return set && set->isAppeared();
    }));
    // The token login's reply reports haspwd as the string "0", and that is what brought this
    // screen up.
    QCOMPARE(replyOf(e2e_.op().lastRequest("Tc/tokenLogin")).value("haspwd").toString(), "0");
    type(UiTest::find(window_.get(), "inputPasswordTextField"), "first6");
    type(UiTest::find(window_.get(), "againInputPasswordTextField"), "first6");
    QVERIFY(!UiTest::saveScreenshot(window_.get(), "account-e2e-set-password").isEmpty());
    // Setting the password dismisses the presented stack, so an idle root marks the end of the
    // step.
    QVERIFY(UiTest::click(UiTest::find(window_.get(), "settingButton")));
    QVERIFY(e2e_.waitFor([this] { return rootIsIdle(); }));
    const RequestRecord setPwd = *e2e_.op().lastRequest("Tc/setPwd");
    QCOMPARE(setPwd.signature, SignatureCheck::Valid);
    // The request names the seeded driver by id, and the operator then records the driver as
    // having a password.
    QCOMPARE(setPwd.field("id"), QString::number(id));
    QVERIFY(e2e_.op().driver(id)->hasPassword);
    e2e_.settle(3);  // the success message goes

    // Logged out (the account was used elsewhere), the driver comes back with that password.
    NotificationCenter::defaultCenter().post(QLatin1String(ServerMessageDispatch::kReloginNotification));
    // The relogin notice brings the login screen back, and logInWithPassword waits for it before
    // typing.
    logInWithPassword(mobile, "first6");
    // toInt(-1) makes a reply without an error field fail the comparison instead of reading as 0.
    QCOMPARE(replyOf(e2e_.op().lastRequest("Tc/login")).value("error").toInt(-1), 0);
    // The stored record now comes from the password login's reply, which reports a password.
    QCOMPARE(QZUserInformationTool::shareQZUserInformationTool().currentUserInfo()->haspwd, "1");
}

void AccountSettingsEndToEnd::changedPasswordReplacesTheRecord()
{
    const QString mobile = QStringLiteral("13600000002");
    const qint64 id = loggedInDriver(mobile, "old123");
    QVERIFY(id);
    // Kept to show below that the change replaced the token rather than keeping it.
    const QString oldToken = QZUserInformationTool::shareQZUserInformationTool().currentUserInfo()->login_token;

    // The menu "其他" pushes the screen on the menu's stack.
    showMenu();
    // QPointer turns null if the screen is deleted after it is popped, which the wait at the
    // submit relies on.
    QPointer<QZModifyPasswordController> modify = new QZModifyPasswordController();
    menuStack()->pushViewController(modify, false);
    // Row 0 is the old password, rows 1 and 2 the new one twice; a missing cell gives null, and
    // type then fails the test.
    auto row = [&](int r) {
        auto *cell = qobject_cast<QZUserRegistNormalCell *>(modify->theTableView()->cellForRowAtIndexPath(IndexPath(0, r)));
        return cell ? cell->inputContentTextField() : nullptr;
    };
    type(row(0), "old123");
    type(row(1), "new456");
    type(row(2), "new456");
    QVERIFY(UiTest::click(UiTest::find(window_.get(), "submitButton")));
    QVERIFY(e2e_.waitFor([&] { return !modify || !modify->isAppeared(); }));
    const RequestRecord change = *e2e_.op().lastRequest("Tc/changePwd");
    QCOMPARE(change.signature, SignatureCheck::Valid);
    // The stored record is the reply's: its new token logs in, the old one no longer does.
    const QZUserInformationModel *driver = QZUserInformationTool::shareQZUserInformationTool().currentUserInfo();
    QVERIFY(driver);
    QCOMPARE(driver->user_id, QString::number(id));
    // The stored token is the one in the change reply, not the token from the earlier login.
    QCOMPARE(driver->login_token, replyOf(change).value("login_token").toString());
    QVERIFY(driver->login_token != oldToken);
    // A fresh root controller starts the way a launch with a stored account does, logging in with
    // the stored token.
    window_->setRootViewController(new QZRootController());
    // The wait needs the token-login request to exist and to have been answered before its reply
    // is read.
    QVERIFY(e2e_.waitFor([this] { return rootIsIdle() && e2e_.op().lastRequest("Tc/tokenLogin")->answered; }));
    QCOMPARE(replyOf(e2e_.op().lastRequest("Tc/tokenLogin")).value("error").toInt(-1), 0);
    // That token login sent the new token, and the reply above shows the operator accepted it.
    QCOMPARE(e2e_.op().lastRequest("Tc/tokenLogin")->field("token"), driver->login_token);
}

void AccountSettingsEndToEnd::forgottenPasswordResetByCode()
{
    const QString mobile = QStringLiteral("13600000003");
    DriverSeed seed;
    seed.mobile = mobile;
    seed.password = "lost11";
    e2e_.op().seedDriver(seed);
    startApp();
    QVERIFY(e2e_.waitFor([this] { return loginShown(); }));
    // The forgot-password link is on the login screen; the reset screen is pushed onto the login
    // stack.
    QVERIFY(UiTest::click(UiTest::find(window_.get(), "forgotpasswordView")));
    QVERIFY(e2e_.waitFor([this] { return topOfLoginStack<QZForgotPasswordController>() != nullptr; }));
    QPointer<QZForgotPasswordController> reset = topOfLoginStack<QZForgotPasswordController>();
    type(reset->inputPhoneTextField(), mobile);
    QVERIFY(UiTest::click(reset->getVcodeButton()));
    // A code recorded by the operator and a disabled code button together show that the request
    // went out and the countdown began.
    QVERIFY(e2e_.waitFor([&] { return !e2e_.op().lastSmsCode(mobile).isEmpty() && !reset->getVcodeButton()->isEnabled(); }));
    e2e_.settle(2.5);  // the success message goes
    // The code is read from the operator's record of the SMS it would have sent.
    type(reset->inputVcodeTextField(), e2e_.op().lastSmsCode(mobile));
    type(reset->inputPasswordTextField(), "found22");
    type(reset->againInputPasswordTextField(), "found22");
    reset->dismissKeyboard();
    e2e_.settle(0.5);
    QVERIFY(UiTest::click(reset->settingButton()));
    // Back on the login screen.
    QVERIFY(e2e_.waitFor([this] { return topOfLoginStack<QZUserLoginController>() != nullptr; }));
    QCOMPARE(e2e_.op().lastRequest("Tc/forgetPwd")->signature, SignatureCheck::Valid);
    QCOMPARE(replyOf(e2e_.op().lastRequest("Tc/forgetPwd")).value("error").toInt(-1), 0);
    // Lets the reset's success message go, since loginShown waits for no message over the screen.
    e2e_.settle(2.5);
    logInWithPassword(mobile, "found22");
    // The stored record belongs to the same mobile after logging in with the new password.
    QCOMPARE(QZUserInformationTool::shareQZUserInformationTool().currentUserInfo()->mobile, mobile);
}

void AccountSettingsEndToEnd::personalInformationAndCertification()
{
    const QString mobile = QStringLiteral("13600000004");
    const qint64 id = loggedInDriver(mobile, "pw1234");
    QVERIFY(id);

    // From the grid menu's first item.
    showMenu();
    // The first view controller of the menu stack is the grid menu, and its first item opens the
    // personal information screen.
    auto *menu = qobject_cast<QZMenuController *>(menuStack()->viewControllers().first());
    QVERIFY(UiTest::click(menu->theCollectionView()->cellForItemAtIndexPath(IndexPath(0, 0))));
    QVERIFY(e2e_.waitFor([this] {
        auto *info = qobject_cast<QZPersonalInformationController *>(menuStack()->topViewController());
        return info && info->isAppeared();
    }));
    QPointer<QZPersonalInformationController> info =
        qobject_cast<QZPersonalInformationController *>(menuStack()->topViewController());
    // The plate is shown split into its area and its number; the save request later sends them
    // joined as "京B12345".
    QCOMPARE(info->showPersonalInfoSource().value("platenumberArea").toString(), "京B");
    QCOMPARE(info->showPersonalInfoSource().value("platenumber").toString(), "12345");
    QVERIFY(!UiTest::saveScreenshot(window_.get(), "account-e2e-personal-info").isEmpty());

    // The real-name certification, from its bar button: a rejection first.
    QVERIFY(UiTest::click(UiTest::findButton(window_.get(), "实名认证")));
    QVERIFY(e2e_.waitFor([&] {
        auto *stack = qobject_cast<NavigationController *>(info->presentedViewController());
        auto *screen = stack ? qobject_cast<QZCertificationController *>(stack->topViewController()) : nullptr;
        return screen && screen->isAppeared();
    }));
    QPointer<QZCertificationController> certification = qobject_cast<QZCertificationController *>(
        qobject_cast<NavigationController *>(info->presentedViewController())->topViewController());
    QZCertificationNormalController *form = certification->normalController();
    // Row 3 of the form is the SMS code row; its button asks the operator for a code for this
    // driver's mobile.
    auto *codeCell = qobject_cast<QZCertificationNormalGetCodeCell *>(
        form->theTableView()->cellForRowAtIndexPath(IndexPath(0, 3)));
    QVERIFY(UiTest::click(codeCell->getVCodeButton()));
    // The form's own sending flag, together with a recorded code, shows the code request
    // completed.
    QVERIFY(e2e_.waitFor([&] { return !e2e_.op().lastSmsCode(mobile).isEmpty() && form->isBeingSentVcode(); }));
    e2e_.settle(2.5);
    // Rows 0 to 3 are the name, ID-card number, bank card and SMS code; this first name does not
    // match the driver and is rejected.
    type(form->fieldAtRow(0), "李四");
    type(form->fieldAtRow(1), kIdCard);
    type(form->fieldAtRow(2), kBankCard);
    type(form->fieldAtRow(3), e2e_.op().lastSmsCode(mobile));
    form->dismissKeyboard();
    e2e_.settle(0.5);
    QVERIFY(UiTest::click(form->submitButton()));
    // A rejection still switches to the submit-result view, which shows the failure image and the
    // reply's error 3.
    QVERIFY(e2e_.waitFor([&] { return certification->submitController()->isVisible(); }));
    QCOMPARE(replyOf(e2e_.op().lastRequest("Tc/Certification")).value("error").toInt(), 3);
    QCOMPARE(certification->statusImageName(), "certification_failure");
    e2e_.settle(2.5);
    // The result view's button returns to the form with the ID-card and bank numbers kept, so only
    // the name is retyped.
    QVERIFY(UiTest::click(certification->submitController()->submitButton()));
    QVERIFY(e2e_.waitFor([&] { return form->isVisible(); }));
    QCOMPARE(form->fieldAtRow(1)->text(), kIdCard);
    QCOMPARE(form->fieldAtRow(2)->text(), kBankCard);

    // The registered name: certified, the ID shown masked.
    TextField *name = form->fieldAtRow(0);
    // Typing an empty string first, then clearing, leaves the field focused and empty before the
    // name is typed.
    QVERIFY(UiTest::typeText(name, QString()));
    name->clear();
    type(name, "张师傅");
    form->dismissKeyboard();
    e2e_.settle(0.5);
    QVERIFY(UiTest::click(form->submitButton()));
    QVERIFY(e2e_.waitFor([&] { return certification->submitController()->isVisible(); }));
    // The accepted request carries the two numbers as typed, under the field names card and
    // cardID.
    const RequestRecord certified = *e2e_.op().lastRequest("Tc/Certification");
    QCOMPARE(certified.signature, SignatureCheck::Valid);
    QCOMPARE(replyOf(certified).value("error").toInt(-1), 0);
    QCOMPARE(certified.field("card"), kIdCard);
    QCOMPARE(certified.field("cardID"), kBankCard);
    // The 18-character ID keeps its first 3 and last 4 characters, with the 11 between shown as
    // asterisks.
    QCOMPARE(certification->submitController()->ID_cardNumberLabel()->text(), "110**********002x");
    QCOMPARE(certification->statusImageName(), "certification_success");
    // The operator's record, not only the screen, shows the driver certified.
    QVERIFY(e2e_.op().driver(id)->certified);
    e2e_.settle(2.5);
    QVERIFY(!UiTest::saveScreenshot(window_.get(), "account-e2e-certified").isEmpty());
    // Closing the result dismisses the whole certification stack; the QPointer turns null once the
    // screen is deleted.
    QVERIFY(UiTest::click(certification->submitController()->submitButton()));
    QVERIFY(e2e_.waitFor([&] { return !certification; }));

    // The form sent back unchanged: the stored plate, signed as the operator checks it.
    QVERIFY(e2e_.waitFor([&] { return info->isAppeared(); }));
    QVERIFY(UiTest::click(UiTest::find(info, "submitButton")));
    // Saving closes the screen, so it is either deleted or no longer appeared.
    QVERIFY(e2e_.waitFor([&] { return !info || !info->isAppeared(); }));
    const RequestRecord saved = *e2e_.op().lastRequest("Tc/reg");
    QCOMPARE(saved.signature, SignatureCheck::Valid);
    // The fields sent are the stored values unchanged; car_num is the area and number joined.
    QCOMPARE(saved.field("car_num"), "京B12345");
    QCOMPARE(saved.field("tc_name"), "BJ0001");
    QCOMPARE(saved.field("city_id"), "131");
    QCOMPARE(replyOf(saved).value("error").toInt(-1), 0);
    // The save reply carries a login token, and the stored record takes it over.
    QCOMPARE(QZUserInformationTool::shareQZUserInformationTool().currentUserInfo()->login_token,
             replyOf(saved).value("login_token").toString());
}

QTEST_MAIN(AccountSettingsEndToEnd)
#include "tst_account_settings_e2e.moc"
