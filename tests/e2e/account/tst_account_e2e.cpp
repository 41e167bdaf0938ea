/*
 * Drives the driver app's account screens end to end against the operator run by E2e::Fixture,
 * checking both what is on screen and the requests the operator recorded. The fixture is started
 * once and the demo driver seeded before any test; each test then starts the app from scratch with
 * no stored account, and cleanup closes it again. startAppToLogin and startAppToRegistration bring
 * the app up by polling the top of the login stack until the wanted controller has appeared.
 * Typing goes through type and enterRow, which let the app's handlers run before the next step.
 * Each flow ends by comparing the fields, signature and city of the operator's recorded request
 * with what was typed or picked.
 */
#include "AppDelegate.h"
#include "Button.h"
#include "Clock.h"
#include "E2eFixture.h"
#include "E2eOperator.h"
#include "MessageUdpSocket.h"
#include "NavigationController.h"
#include "PhoneWindow.h"
#include "PickerView.h"
#include "Public.h"
#include "QZBaseTableView.h"
#include "QZHighlightButton.h"
#include "QZPlatenumberSelector.h"
#include "QZRootController.h"
#include "QZSelectedTaxiCompanyController.h"
#include "QZUserInformationTool.h"
#include "QZUserLoginController.h"
#include "QZUserRegistController.h"
#include "QZUserRegistGetVcodeCell.h"
#include "QZUserRegistSelectedPlatenumberCell.h"
#include "RequestClass.h"
#include "StatusOverlay.h"
#include "TextField.h"
#include "UiTest.h"
#include "UserDefaults.h"

#include <QtTest>
#include <functional>

using namespace OuxunOperator;

namespace {
// The demo driver is seeded in initTestCase with these credentials; kNewMobile is never seeded, so
// the driver found by it after registration is the one the form created.
const QString kDemoMobile = QStringLiteral("13800000000");
const QString kDemoPassword = QStringLiteral("123456");
const QString kNewMobile = QStringLiteral("13700000001");
} // namespace

// A newcomer against ouxun-operator: the app starts with nobody stored and shows the login; the
// demo driver logs in with the password and reaches the root; a login elsewhere (message type 6)
// brings the login back and the driver comes in again with an SMS code; a new driver registers
// with the plate area picked on the wheels and a company from the operator's list.
class AccountEndToEnd : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls initTestCase once, init and cleanup around every test function, and
    // cleanupTestCase at the end; codeGoesToTheNumberOnScreen runs once for each row added by its
    // _data function.
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void passwordLoginThenSmsCodeLoginAfterLogout();
    void newDriverRegisters();
    void codeGoesToTheNumberOnScreen_data();
    void codeGoesToTheNumberOnScreen();

private:
    // Starts the app as a newcomer would: the launch page, then the login it asks for.
    QZUserLoginController *startAppToLogin();
    // A login that is still being pushed does not count; only one whose isAppeared is true is
    // returned.
    QZUserLoginController *shownLogin() const;
    // The login's "注册" button tapped: the registration shown, or nullptr.
    QZUserRegistController *startAppToRegistration();
    // Yields nullptr when there is no app, when the login stack is not a NavigationController, or
    // when its top is of another type, so callers can poll it while screens change.
    template <class T>
    T *topOfLoginStack() const
    {
        auto *stack = qobject_cast<NavigationController *>(app_ ? app_->loginStack() : nullptr);
        return stack ? qobject_cast<T *>(stack->topViewController()) : nullptr;
    }
    // The root pager with its dock on screen.
    bool rootIsMainScreen() const
    {
        // The pager alone is not enough: the test waits until its "dockView" child is found and
        // visible.
        auto *root = qobject_cast<QZRootController *>(window_->rootViewController());
        QWidget *dock = root ? UiTest::find(root, QStringLiteral("dockView")) : nullptr;
        return dock && dock->isVisible();
    }
    // type fills a field and settles; enterRow also scrolls to the row first and ends the edit;
    // rowField reads the form's text field for a row.
    void type(QWidget *field, const QString &text);
    void enterRow(QZUserRegistController *regist, int row, const QString &text);
    TextField *rowField(QZUserRegistController *regist, int row);

    // The fixture lives for the whole test case; window_ and app_ are replaced by startAppToLogin
    // in each test and closed in cleanup; demoId_ is set once in initTestCase.
    E2e::Fixture e2e_;
    std::unique_ptr<PhoneWindow> window_;
    std::unique_ptr<AppDelegate> app_;
    qint64 demoId_ = 0;
};

void AccountEndToEnd::initTestCase()
{
    QVERIFY2(e2e_.start({.deviceId = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF")}),
             qPrintable(e2e_.error()));
    DriverSeed demo;
    demo.mobile = kDemoMobile;
    demo.password = kDemoPassword;
    // seedDriver returns the new driver's id, checked to be positive and later compared with the
    // logged-in user's id.
    demoId_ = e2e_.op().seedDriver(demo);
    QVERIFY(demoId_ > 0);
}

void AccountEndToEnd::init()
{
    e2e_.beginTest();
    // Removing the stored account makes each test start as a newcomer, which is what makes the
    // launch page ask for the login.
    QZUserInformationTool::shareQZUserInformationTool().removeAccount();
    StatusOverlay::shared().dismiss();
}

void AccountEndToEnd::cleanup()
{
    // Every test starts its own app through startAppToLogin, so the app has to be closed after
    // each one.
    QVERIFY(E2e::closeApp(app_, window_));
}

void AccountEndToEnd::cleanupTestCase() { e2e_.stop(); }

QZUserLoginController *AccountEndToEnd::shownLogin() const
{
    auto *login = topOfLoginStack<QZUserLoginController>();
    return login && login->isAppeared() ? login : nullptr;
}

QZUserLoginController *AccountEndToEnd::startAppToLogin()
{
    // reset deletes any window left from before; showApp yields no delegate if the app could not
    // be shown.
    window_.reset(AppDelegate::instantiateMainWindow());
    app_ = E2e::showApp(window_.get());
    if (!app_)
        return nullptr;
    // Nobody stored: one second on, the launch page asks for the login.
    if (!e2e_.waitFor([this] { return shownLogin() != nullptr; }))
        return nullptr;
    // waitFor only reports success, so the login is read again to return it.
    return shownLogin();
}

QZUserRegistController *AccountEndToEnd::startAppToRegistration()
{
    // The registration is reached only through the login's "注册" button, so a failed login start
    // fails this too.
    if (!startAppToLogin() || !UiTest::click(UiTest::findButton(window_.get(), "注册")))
        return nullptr;
    auto shown = [this] {
        auto *regist = topOfLoginStack<QZUserRegistController>();
        return regist && regist->isAppeared() ? regist : nullptr;
    };
    // As with the login, the registration is looked up again once the wait succeeds.
    return e2e_.waitFor([&] { return shown() != nullptr; }) ? shown() : nullptr;
}

void AccountEndToEnd::type(QWidget *field, const QString &text)
{
    QVERIFY(field);
    // A failed QVERIFY inside this helper returns from the helper only; the calling test is marked
    // failed but goes on to its own next check.
    QVERIFY2(UiTest::typeText(field, text), qPrintable(field->objectName()));
    e2e_.settle(0.3);
}

TextField *AccountEndToEnd::rowField(QZUserRegistController *regist, int row)
{
    return UiTest::formField(regist->theTableView(), row);
}

void AccountEndToEnd::enterRow(QZUserRegistController *regist, int row, const QString &text)
{
    // Scrolls without animation so the row's field is on screen before it is looked up;
    // dismissKeyboard then ends the edit, after which the form's data source holds the value, as
    // checked for "phone" in codeGoesToTheNumberOnScreen.
    regist->theTableView()->scrollToRowAtIndexPath(IndexPath(0, row), TableView::ScrollPosition::None, false);
    type(rowField(regist, row), text);
    regist->dismissKeyboard();
    e2e_.settle(0.3);
}

void AccountEndToEnd::passwordLoginThenSmsCodeLoginAfterLogout()
{
    QPointer<QZUserLoginController> login = startAppToLogin();
    QVERIFY(login);
    QCOMPARE(login->title(), "登录");
    QVERIFY(!QZUserInformationTool::shareQZUserInformationTool().currentUserInfo());

    // The demo driver with the password.
    type(UiTest::find(window_.get(), "inputPhoneTextField"), kDemoMobile);
    type(UiTest::find(window_.get(), "inputPasswordTextField"), kDemoPassword);
    QVERIFY(UiTest::click(UiTest::find(window_.get(), "loginButton")));
    QVERIFY(e2e_.waitFor([this] { return rootIsMainScreen(); }));
    // Dereferenced directly: reaching the root implies the operator recorded a "Tc/login" request.
    const RequestRecord passwordLogin = *e2e_.op().lastRequest("Tc/login");
    QCOMPARE(passwordLogin.signature, SignatureCheck::Valid);
    QCOMPARE(passwordLogin.field("mobile"), kDemoMobile);
    const QZUserInformationModel *driver = QZUserInformationTool::shareQZUserInformationTool().currentUserInfo();
    QVERIFY(driver);
    QCOMPARE(driver->user_id, QString::number(demoId_));
    QVERIFY(!Public::checkEmptyWithString(driver->login_token));
    // The remembered mobile is what refills the phone field once the login comes back after
    // logout.
    QCOMPARE(UserDefaults::standard().string(QZUserLoginController::rememberedMobileKey()), kDemoMobile);
    // The new root's token login has its answer before the account is used elsewhere.
    QVERIFY(e2e_.waitFor([] { return RequestClass::pendingRequests() == 0; }));
    e2e_.settle(1);
    QVERIFY(!UiTest::saveScreenshot(window_.get(), "account-e2e-root-after-login").isEmpty());

    // On the real-time channel; the account is used elsewhere (message type 6): the login comes back.
    MessageUdpSocket::defaultUdpSocket().connectedToHost(QStringLiteral("127.0.0.1"), e2e_.op().locationUdpPort(), true);
    QVERIFY(e2e_.waitFor([this] { return e2e_.op().driver(demoId_)->online; }));
    QVERIFY(e2e_.op().sendMessage(demoId_, QJsonObject{{"msg_type", 6}}, OperatorServer::ByDatagram) > 0);
    QVERIFY(e2e_.waitFor([this] { return shownLogin() != nullptr; }));
    login = shownLogin();
    QVERIFY(!QZUserInformationTool::shareQZUserInformationTool().currentUserInfo());
    // The phone field is refilled from the mobile remembered at the first login.
    QCOMPARE(UiTest::find<TextField>(window_.get(), "inputPhoneTextField")->text(), kDemoMobile);

    // In again with an SMS code.
    QVERIFY(UiTest::click(UiTest::find(window_.get(), "changeLoginWayButton")));
    auto *send = UiTest::find<Button>(window_.get(), "getVcodeButton");
    QVERIFY(UiTest::click(send));
    QVERIFY(e2e_.waitFor([this] { return !e2e_.op().lastSmsCode(kDemoMobile).isEmpty(); }));
    // The send button stays disabled during the countdown; 1.1 s later its normal title starts
    // with "重新发送(".
    QVERIFY(e2e_.waitFor([send] { return !send->isEnabled(); }));
    QCOMPARE(e2e_.op().lastRequest("Yc/sendMsg")->signature, SignatureCheck::Valid);
    e2e_.settle(1.1);
    QVERIFY(send->titleForState(Button::Normal).startsWith("重新发送("));
    e2e_.settle(2);  // the success message goes
    // The code typed is the one the operator recorded for this mobile.
    type(UiTest::find(window_.get(), "inputVcodeTextField"), e2e_.op().lastSmsCode(kDemoMobile));
    // The login sits over the old root; a new root replaces both.
    QPointer<ViewController> oldRoot = window_->rootViewController();
    QVERIFY(UiTest::click(UiTest::find(window_.get(), "loginButton")));
    // Waiting for the main screen alone would succeed at once on the old root under the login, so
    // the root must also differ from oldRoot.
    QVERIFY(e2e_.waitFor([&] { return rootIsMainScreen() && window_->rootViewController() != oldRoot; }));
    QVERIFY(e2e_.op().lastRequest("Tc/validate2"));
    const RequestRecord smsLogin = *e2e_.op().lastRequest("Tc/validate2");
    QCOMPARE(smsLogin.signature, SignatureCheck::Valid);
    QCOMPARE(smsLogin.field("city_id"), "131");
    QCOMPARE(QZUserInformationTool::shareQZUserInformationTool().currentUserInfo()->user_id, QString::number(demoId_));
    e2e_.settle(0.5);
    // The old root and its login stack go with deleteLater; running the deferred deletions clears
    // the QPointers checked below.
    UiTest::processDeferredDeletes();
    QVERIFY(!login);  // the login stack went with the old root
    QVERIFY(!oldRoot);
}

void AccountEndToEnd::newDriverRegisters()
{
    QPointer<QZUserRegistController> regist = startAppToRegistration();
    QVERIFY(regist);

    enterRow(regist, 0, kNewMobile);
    // Row 1 holds the code cell whose button asks the operator to send a code to the number
    // entered in row 0.
    auto *codeCell = qobject_cast<QZUserRegistGetVcodeCell *>(
        regist->theTableView()->cellForRowAtIndexPath(IndexPath(0, 1)));
    QVERIFY(UiTest::click(codeCell->getVcodeButton()));
    QVERIFY(e2e_.waitFor([this] { return !e2e_.op().lastSmsCode(kNewMobile).isEmpty(); }));
    QVERIFY(e2e_.waitFor([&] { return regist->isBeingSentVcode(); }));
    e2e_.settle(2.5);  // the success message goes
    regist->dismissKeyboard();
    enterRow(regist, 1, e2e_.op().lastSmsCode(kNewMobile));
    enterRow(regist, 2, "abc123");
    enterRow(regist, 3, "abc123");
    enterRow(regist, 4, "王师傅");

    // Plate area 京B on the wheels.
    auto *plateCell = qobject_cast<QZUserRegistSelectedPlatenumberCell *>(
        regist->theTableView()->cellForRowAtIndexPath(IndexPath(0, 6)));
    QVERIFY(UiTest::click(plateCell->selectedPlatenumberView()));
    e2e_.settle(0.5);
    QPointer<QZPlatenumberSelector> selector = window_->findChild<QZPlatenumberSelector *>();
    QVERIFY(selector);
    // Dragging the second wheel up from its centre changes the letter; with the first wheel
    // untouched the area reads "京B", checked after confirm.
    QWidget *letters = selector->thePickerView()->wheel(1);
    const QPoint middle = letters->mapTo(window_.get(), letters->rect().center());
    UiTest::drag(window_.get(), middle, middle - QPoint(0, 44));
    e2e_.settle(0.5);
    QVERIFY(!UiTest::saveScreenshot(window_.get(), "account-e2e-plate-picker").isEmpty());
    QVERIFY(UiTest::click(selector->confirmButton()));
    e2e_.settle(0.5);
    UiTest::processDeferredDeletes();
    // Confirm closes the selector; after the deferred deletions its QPointer is null.
    QVERIFY(!selector);
    QCOMPARE(regist->showRegistDataSource().value("platenumberArea").toString(), "京B");

    // Typed as "k1234", the plate is submitted as "京BK1234": the area from the wheels with the
    // letters uppercased.
    enterRow(regist, 6, "k1234");
    enterRow(regist, 7, "110101199001011234");

    // The company from the operator's list of the city.
    plateCell = qobject_cast<QZUserRegistSelectedPlatenumberCell *>(
        regist->theTableView()->cellForRowAtIndexPath(IndexPath(0, 8)));
    QVERIFY(UiTest::click(plateCell->selectedPlatenumberView()));
    QVERIFY(e2e_.waitFor([this] {
        auto *picker = topOfLoginStack<QZSelectedTaxiCompanyController>();
        return picker && picker->isAppeared();
    }));
    QCOMPARE(e2e_.op().lastRequest("Tc/getCompanysByCity")->field("city_id"), "131");
    auto *picker = topOfLoginStack<QZSelectedTaxiCompanyController>();
    QVERIFY(picker->taxiCompanyList().size() >= 2);
    QVERIFY(!UiTest::saveScreenshot(window_.get(), "account-e2e-company-picker").isEmpty());
    TableViewCell *first = picker->tableView()->cellForRowAtIndexPath(IndexPath(0, 0));
    const QString chosenName = first->textLabel()->text();
    // Tapping a company pops back to the registration; the form shows its name but the request
    // sends its code as "tc_name".
    QVERIFY(UiTest::click(first));
    QVERIFY(e2e_.waitFor([&] { return topOfLoginStack<QZUserRegistController>() == regist && regist->isAppeared(); }));
    QCOMPARE(regist->showRegistDataSource().value("taxiCompany").toString(), chosenName);
    const QString chosenCode = regist->showRegistDataSource().value("taxiCode").toString();
    QVERIFY(!chosenCode.isEmpty());
    QVERIFY(!UiTest::saveScreenshot(window_.get(), "account-e2e-register-form").isEmpty());

    QVERIFY(UiTest::click(UiTest::find(window_.get(), "submitButton")));
    QVERIFY(e2e_.waitFor([this] { return rootIsMainScreen(); }));
    const RequestRecord registration = *e2e_.op().lastRequest("Tc/fullReg1");
    QCOMPARE(registration.signature, SignatureCheck::Valid);
    QCOMPARE(registration.field("car_num"), "京BK1234");
    QCOMPARE(registration.field("tc_name"), chosenCode);
    QCOMPARE(registration.field("city_id"), "131");
    QCOMPARE(registration.field("name"), "王师傅");
    // The operator must now know a driver by the new mobile, carrying the name typed in row 4.
    const auto created = e2e_.op().driverByMobile(kNewMobile);
    QVERIFY(created);
    QCOMPARE(created->name, "王师傅");
    QCOMPARE(QZUserInformationTool::shareQZUserInformationTool().currentUserInfo()->user_id,
             QString::number(created->id));
    QCOMPARE(QZUserInformationTool::shareQZUserInformationTool().currentUserInfo()->car_num, "京BK1234");
}

void AccountEndToEnd::codeGoesToTheNumberOnScreen_data()
{
    QTest::addColumn<QString>("earlier");
    QTest::addColumn<QString>("typed");
    // One row first stores a different number through a finished edit; the other has nothing
    // stored, so the typed number is the only one.
    QTest::newRow("an earlier number stored") << QStringLiteral("13700000007") << QStringLiteral("13700000008");
    QTest::newRow("nothing stored yet") << QString() << QStringLiteral("13700000009");
}

// A newcomer types the mobile number and taps "发送验证码" with the keyboard still up: the code goes
// to the number on screen, not to one stored from an earlier edit, and at the first tap.
void AccountEndToEnd::codeGoesToTheNumberOnScreen()
{
    QFETCH(QString, earlier);
    QFETCH(QString, typed);
    QPointer<QZUserRegistController> regist = startAppToRegistration();
    QVERIFY(regist);
    if (!earlier.isEmpty()) {
        enterRow(regist, 0, earlier);
        QCOMPARE(regist->showRegistDataSource().value("phone").toString(), earlier);
    }
    TextField *phone = rowField(regist, 0);
    QVERIFY(UiTest::click(phone));
    // selectAll and commitText replace any earlier number without ending the edit, so the field
    // keeps focus, as checked next.
    phone->selectAll();
    UiTest::commitText(typed);
    e2e_.settle(0.3);
    QVERIFY(phone->hasFocus());
    // Counting before the tap proves exactly one message is sent by the first tap, and that it
    // goes to the typed number.
    const qsizetype sent = e2e_.op().smsMessages().size();
    auto *codeCell = qobject_cast<QZUserRegistGetVcodeCell *>(
        regist->theTableView()->cellForRowAtIndexPath(IndexPath(0, 1)));
    QVERIFY(UiTest::click(codeCell->getVcodeButton()));
    QVERIFY(e2e_.waitFor([&] { return regist->isBeingSentVcode(); }));
    QCOMPARE(e2e_.op().smsMessages().size(), sent + 1);
    QCOMPARE(e2e_.op().smsMessages().last().mobile, typed);
    QCOMPARE(regist->showRegistDataSource().value("phone").toString(), typed);
    e2e_.settle(3);
}

// QTEST_MAIN makes the application and runs the slots; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(AccountEndToEnd)
#include "tst_account_e2e.moc"
