/*
 * Drives the wallet screens against a seeded local operator on a manual clock, and checks both
 * what the app shows and what the operator recorded. initTestCase seeds one driver and logs the
 * app in. The tests then run in declaration order and build on each other: the first sets password
 * 8888 and empties the balance, the second replaces the password through the forgot path, and the
 * third checks where a verification code is sent. Each test makes a new window and navigation
 * stack and steers it through UiTest. Request counts are measured against baselines because the
 * operator's log spans the whole run.
 */
#include "Button.h"
#include "Clock.h"
#include "E2eFixture.h"
#include "E2eOperator.h"
#include "NavigationController.h"
#include "NavigationItem.h"
#include "PhoneWindow.h"
#include "Public.h"
#include "QZBankCardInformationController.h"
#include "QZBaseNavigationController.h"
#include "QZBaseTableView.h"
#include "QZBindingBankCardController.h"
#include "QZHighlightButton.h"
#include "QZMyWalletCell.h"
#include "QZMyWalletController.h"
#include "QZSetWithdrawalPasswordController.h"
#include "QZUserInformationTool.h"
#include "QZUserRegistGetVcodeCell.h"
#include "QZVcodeCountdown.h"
#include "QZWarmPromptView.h"
#include "QZWithdrawalController.h"
#include "QZWithdrawalFormController.h"
#include "RefreshControl.h"
#include "RequestClass.h"
#include "StatusOverlay.h"
#include "TextField.h"
#include "UiTest.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QtTest>
#include <functional>

using namespace OuxunOperator;

namespace {
// The driver's login phone; the codes for binding a card go here.
const QString kMobile = QStringLiteral("13800000000");
const QString kLicence = QStringLiteral("110101198001010011");
// The protecting phone for the withdrawal password, kept apart from kMobile so lastSmsCode tells
// the two code flows apart.
const QString kProtectingPhone = QStringLiteral("13900000009");
// Nineteen digits, shown grouped 4-4-4-4-3 and masked down to its last three.
const QString kCard = QStringLiteral("6222020200112233445");
} // namespace

// The wallet against ouxun-operator: balance and log; a driver without a withdrawal password is sent
// to set one; binds a card; withdraws the whole balance to it (once, however often tapped; a fen
// more is refused without a request) and to an Alipay account; the wallet reloads each time.
class WalletEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void walletPasswordCardAndWithdrawals();
    void forgottenPasswordIsReplacedWithoutTellingTheWallet();
    void codeGoesToTheNumberOnScreen_data();
    void codeGoesToTheNumberOnScreen();

private:
    bool waitFor(const std::function<bool()> &condition, double seconds = 10);
    void settle(double seconds);
    template <class T>
    T *top() const
    {
        // Null when the stack is gone or its top is not a T.
        return qobject_cast<T *>(nav_ ? nav_->topViewController() : nullptr);
    }
    void type(QWidget *field, const QString &text);
    // Counts across the operator's log for the whole run, not just the current test.
    int requests(const QString &operation) const;
    // Rows 0 to 3 of the form, as the tests use them: protecting phone, code, password, repeated
    // password.
    TextField *passwordRow(QZSetWithdrawalPasswordController *screen, int row);

    // Declared before window_, so window_ is destroyed first when the test object goes.
    E2e::Fixture e2e_;
    std::unique_ptr<PhoneWindow> window_;
    // QPointer, so it reads null once the stack is deleted.
    QPointer<NavigationController> nav_;
    qint64 driver_ = 0;
};

void WalletEndToEnd::initTestCase()
{
    // Default options: manual clock, no push gateway, and the speech queue kept.
    QVERIFY2(e2e_.start(), qPrintable(e2e_.error()));
    DriverSeed seed;
    seed.mobile = kMobile;
    seed.password = QStringLiteral("123456");
    seed.drivingLicence = kLicence;
    seed.name = QStringLiteral("张师傅");
    // A zero id fails the check below.
    driver_ = e2e_.op().seedDriver(seed);
    QVERIFY(driver_);
    QVariantMap profile = e2e_.op().driverProfile(driver_).toVariantMap();
    // The operator's profile plus a login token, handed to the app's personal-information handler;
    // the comparison after it shows the driver was stored.
    profile.insert(QStringLiteral("login_token"), QStringLiteral("T"));
    Public::handingPersonalInformationSource(profile);
    QCOMPARE(QZUserInformationTool::shareQZUserInformationTool().currentUserInfo()->driving_licence, kLicence);
}

void WalletEndToEnd::cleanupTestCase()
{
    // Real-time wait for every reply before the window goes.
    QTRY_COMPARE(RequestClass::pendingRequests(), 0);
    window_.reset();
    UiTest::processDeferredDeletes();
    StatusOverlay::shared().dismiss();
    QZUserInformationTool::shareQZUserInformationTool().removeAccount();
    // Comes last, after the window, so no screen outlives the operator or the clock.
    e2e_.stop();
}

bool WalletEndToEnd::waitFor(const std::function<bool()> &condition, double seconds)
{
    // The clock moves only while no request is out: a slow reply on a busy machine must not use up
    // the time the condition is given.
    return e2e_.waitFor(condition, seconds);
}

void WalletEndToEnd::settle(double seconds)
{
    // Same steps as E2e::settle(clock, seconds): 0.05 s of clock after each event turn.
    for (double waited = 0; waited < seconds; waited += 0.05) {
        QCoreApplication::processEvents();
        e2e_.clock().advance(0.05);
    }
}

void WalletEndToEnd::type(QWidget *field, const QString &text)
{
    QVERIFY(field);
    QVERIFY2(UiTest::typeText(field, text), qPrintable(field->objectName()));
    // 0.3 s of clock lets the field's handlers run before the next step reads it.
    settle(0.3);
}

int WalletEndToEnd::requests(const QString &operation) const
{
    int count = 0;
    for (const RequestRecord &record : e2e_.op().requests())
        if (record.operation == operation)
            ++count;
    return count;
}

TextField *WalletEndToEnd::passwordRow(QZSetWithdrawalPasswordController *screen, int row)
{
    return UiTest::formField(screen->theTableView(), row);
}

void WalletEndToEnd::walletPasswordCardAndWithdrawals()
{
    // Amounts in fen: 30.00 and 70.50 in, and a -10.00 entry of kind 2 that the app shows as
    // rejected.
    e2e_.op().addWalletEntry(driver_, 3000, 1, QStringLiteral("鸥迅奖励"));
    e2e_.op().addWalletEntry(driver_, -1000, 2, QStringLiteral("提现到支付宝(13****00)"));
    e2e_.op().addWalletEntry(driver_, 7050, 1, QStringLiteral("订单收入(在线支付)"));
    window_ = std::make_unique<PhoneWindow>();
    auto *wallet = new QZMyWalletController();
    nav_ = new QZBaseNavigationController(wallet);
    window_->setRootViewController(nav_);
    QVERIFY(UiTest::showWindow(window_.get()));

    // Balance and the log, newest first, with their colours and texts.
    QVERIFY(waitFor([&] { return wallet->accountFlowDataSource().size() == 3 && wallet->accountInfo(); }));
    // 100.50 is 30.00 + 70.50; the rejected -10.00 is not taken off.
    QCOMPARE(wallet->canBeWithdrawalLabel()->text(), QString("100.50"));
    QCOMPARE(wallet->reviewMoneyLabel()->text(), QString("0.00"));
    QVERIFY(wallet->withdrawalButton()->isEnabled());
    // The first page asks below the largest qint64, that is, from the newest entry.
    QCOMPARE(e2e_.op().lastRequest("Pay/getAccountLog")->field("min_id"), QString("9223372036854775807"));
    QCOMPARE(e2e_.op().lastRequest("Pay/getAccountLog")->signature, SignatureCheck::Valid);
    // Row 0 is the 70.50 entry, the last one added.
    auto *first = qobject_cast<QZMyWalletCell *>(wallet->theTabelView()->cellForRowAtIndexPath(IndexPath(0, 0)));
    QVERIFY(first);
    QCOMPARE(first->moneyLabel()->text(), QString("+70.50"));
    QCOMPARE(first->moneyLabel()->palette().color(QPalette::WindowText).name(), QString("#2da8df"));
    auto *rejected = qobject_cast<QZMyWalletCell *>(wallet->theTabelView()->cellForRowAtIndexPath(IndexPath(0, 1)));
    QCOMPARE(rejected->moneyLabel()->text(), QString("-10.00"));
    QCOMPARE(rejected->statusLabel()->text(), QString("审核不通过"));
    settle(2);
    QVERIFY(!UiTest::saveScreenshot(window_.get(), "wallet").isEmpty());

    // A pull-up after the last row asks for the page below its id; nothing more is there.
    const qint64 lastId = QZMyWalletController::nextCursor(wallet->accountFlowDataSource());
    wallet->refreshFooter()->beginRefreshing();
    QVERIFY(waitFor([&] { return e2e_.op().lastRequest("Pay/getAccountLog")->field("min_id") == QString::number(lastId); }));
    QVERIFY(waitFor([&] { return !wallet->refreshFooter()->isRefreshing(); }));
    // The empty page appends nothing and the footer stops.
    QCOMPARE(wallet->accountFlowDataSource().size(), 3);

    // No withdrawal password yet: the withdrawal button leads to setting one.
    QVERIFY(UiTest::click(wallet->withdrawalButton()));
    QVERIFY(waitFor([&] { return top<QZSetWithdrawalPasswordController>() != nullptr; }));
    auto *password = top<QZSetWithdrawalPasswordController>();
    // Set mode, not the forgot mode the second test uses.
    QVERIFY(!password->isForgotPassword());
    settle(3);  // "请先设置提现密码" comes and goes
    type(passwordRow(password, 0), kProtectingPhone);
    password->dismissKeyboard();
    settle(0.3);
    auto *codeCell = qobject_cast<QZUserRegistGetVcodeCell *>(password->theTableView()->cellForRowAtIndexPath(IndexPath(0, 1)));
    QVERIFY(UiTest::click(codeCell->getVcodeButton()));
    // The operator holds a code for the phone and the screen is in its sending state.
    QVERIFY(waitFor([&] { return !e2e_.op().lastSmsCode(kProtectingPhone).isEmpty() && password->isBeingSentVcode(); }));
    settle(3);
    // A second tap during the countdown sends nothing.
    codeCell->clickGetVcodeButton();
    // Over a second of clock after the second tap, so a late request would show in the log.
    settle(1.1);
    // One across the whole run: this is the run's first code request.
    QCOMPARE(requests("Yc/sendMsg"), 1);
    type(passwordRow(password, 1), e2e_.op().lastSmsCode(kProtectingPhone));
    // The code row shows its text; the withdrawal password on the card form is the one checked as
    // secured.
    QVERIFY(!passwordRow(password, 1)->isSecureTextEntry());
    type(passwordRow(password, 2), QStringLiteral("8888"));
    type(passwordRow(password, 3), QStringLiteral("8888"));
    password->dismissKeyboard();
    settle(2.5);
    QVERIFY(!UiTest::saveScreenshot(window_.get(), "wallet-password").isEmpty());
    QVERIFY(UiTest::click(password->submitButton()));
    // Back on the wallet, whose account info now reports a password.
    QVERIFY(waitFor([&] { return top<QZMyWalletController>() == wallet && QZMyWalletController::hasWithdrawalPassword(wallet->accountInfo()); }));
    QCOMPARE(e2e_.op().lastRequest("Pay/setTcerDrawPwd2")->signature, SignatureCheck::Valid);
    // The operator's own record agrees.
    QVERIFY(e2e_.op().wallet(driver_).value("has_draw_pwd").toBool());
    settle(2);

    // The bank card: none yet; bind one with a code to the driver's own phone.
    wallet->bindingBankCard();
    QVERIFY(waitFor([&] { return top<QZBankCardInformationController>() != nullptr; }));
    auto *cardInfo = top<QZBankCardInformationController>();
    settle(1);
    QVERIFY(cardInfo->noBankCardController() && cardInfo->noBankCardController()->isVisible());
    QVERIFY(!UiTest::saveScreenshot(window_.get(), "wallet-card-none").isEmpty());
    QVERIFY(UiTest::click(cardInfo->noBankCardController()->bindingBankCardButton()));
    QVERIFY(waitFor([&] { return top<QZBindingBankCardController>() != nullptr; }));
    auto *binding = top<QZBindingBankCardController>();
    settle(1);
    type(binding->inputBankCardTextField(), kCard);
    // The field groups digits in fours, so 19 digits give 4+4+4+4+3.
    QCOMPARE(binding->inputBankCardTextField()->text(), QString("6222 0202 0011 2233 445"));
    QVERIFY(UiTest::click(binding->getVcodeButton()));
    // The code went out and its reply is in: the countdown runs.
    QVERIFY(waitFor([&] { return !e2e_.op().lastSmsCode(kMobile).isEmpty() && binding->time() < QZVcodeCountdown::kSeconds; }));
    settle(3);  // the success message comes and goes
    // The button's title turns into the resend countdown.
    QVERIFY(binding->getVcodeButton()->titleForState(Button::Normal).startsWith("重新发送("));
    type(binding->inputVcodeTextField(), e2e_.op().lastSmsCode(kMobile));
    binding->dismissKeyboard();
    settle(2);
    QVERIFY(!UiTest::saveScreenshot(window_.get(), "wallet-card-binding").isEmpty());
    QVERIFY(UiTest::click(binding->bindingButton()));
    QZWarmPromptView *prompt = nullptr;
    // prompt is captured inside the lambda so the lines below can use it.
    QVERIFY(waitFor([&] { return (prompt = window_->findChild<QZWarmPromptView *>()) && prompt->isVisible(); }));
    QCOMPARE(prompt->theMessageLabel()->text(), QString("绑定成功！车费将自动转入银行卡"));
    settle(1);
    QVERIFY(UiTest::click(prompt->singleConfirmButton()));
    QVERIFY(waitFor([&] { return top<QZBankCardInformationController>() == cardInfo && cardInfo->bankcardInfoView()->isVisible(); }));
    // Masked down to the last three of the 19 digits.
    QCOMPARE(cardInfo->bankCardAccountLabel()->text(), QString("**** **** **** **** 445"));
    // The seeded driver's name.
    QCOMPARE(cardInfo->bankCardAccountNameLabel()->text(), QString("用户姓名：张师傅"));
    settle(2);
    QVERIFY(!UiTest::saveScreenshot(window_.get(), "wallet-card").isEmpty());
    // Baseline, so the wait below sees a new balance request made by going back.
    const int balanceRequests = requests("Pay/getLeftMoneyByTcer2");
    cardInfo->clickBackBtn();
    QVERIFY(waitFor([&] { return top<QZMyWalletController>() == wallet && requests("Pay/getLeftMoneyByTcer2") > balanceRequests; }));
    // The account info's bank_card holds the full, unmasked number.
    QVERIFY(waitFor([&] { return wallet->accountInfo()->value("bank_card").toString() == kCard; }));
    settle(1);

    // Withdrawal to the card: a fen above the balance is refused without a request; the whole
    // balance goes once, however often the button is tapped.
    QVERIFY(UiTest::click(wallet->withdrawalButton()));
    QVERIFY(waitFor([&] { return top<QZWithdrawalController>() != nullptr; }));
    auto *withdrawal = top<QZWithdrawalController>();
    settle(1);
    auto *cardForm = withdrawal->hasBankCardController();
    QCOMPARE(withdrawal->shownChild(), cardForm);
    QCOMPARE(withdrawal->theRightBarButtonItem()->title(), QString("支付宝提现"));
    // 100.51 is one fen above the balance of 100.50.
    type(cardForm->inputWithdrawalMoneyTextField(), QStringLiteral("100.51"));
    type(cardForm->inputWithdrawalPwdTextField(), QStringLiteral("8888"));
    QVERIFY(cardForm->inputWithdrawalPwdTextField()->isSecureTextEntry());
    cardForm->clickWithdrawalButton();
    settle(1);
    // Refused in the app: the operator saw no request.
    QCOMPARE(requests("Pay/drawByTcerForUnionPay"), 0);
    settle(2);
    // The all button fills in the whole balance.
    QVERIFY(UiTest::click(cardForm->allWithdrawalButton()));
    QCOMPARE(cardForm->inputWithdrawalMoneyTextField()->text(), QString("100.50"));
    settle(0.5);
    QVERIFY(!UiTest::saveScreenshot(window_.get(), "wallet-withdrawal-card").isEmpty());
    cardForm->clickWithdrawalButton();
    // Disabled from the first tap, so the next two taps do nothing.
    QVERIFY(!cardForm->withdrawalButton()->isEnabled());
    cardForm->clickWithdrawalButton();
    cardForm->clickWithdrawalButton();
    QVERIFY(waitFor([&] { return top<QZMyWalletController>() == wallet; }));
    // One request, for the full 100.50, and signed.
    QCOMPARE(requests("Pay/drawByTcerForUnionPay"), 1);
    QCOMPARE(e2e_.op().lastRequest("Pay/drawByTcerForUnionPay")->field("money"), QString("100.50"));
    QCOMPARE(e2e_.op().lastRequest("Pay/drawByTcerForUnionPay")->signature, SignatureCheck::Valid);
    // The 100.50 moves from withdrawable to under review.
    QVERIFY(waitFor([&] { return wallet->canBeWithdrawalLabel()->text() == "0.00" && wallet->reviewMoneyLabel()->text() == "100.50"; }));
    // Nothing is left to withdraw, so the button is off.
    QVERIFY(!wallet->withdrawalButton()->isEnabled());
    // The withdrawal's own entry joins the three log rows.
    QVERIFY(waitFor([&] { return wallet->accountFlowDataSource().size() == 4; }));
    settle(2);

    // More money comes in; the whole of it goes to an Alipay account, which the form then keeps.
    e2e_.op().addWalletEntry(driver_, 2288, 1, QStringLiteral("订单收入(在线支付)"));
    // Reloads the balance without going through a screen.
    wallet->refreshAccountInformation();
    QVERIFY(waitFor([&] { return wallet->canBeWithdrawalLabel()->text() == "22.88"; }));
    QVERIFY(UiTest::click(wallet->withdrawalButton()));
    QVERIFY(waitFor([&] { return top<QZWithdrawalController>() != nullptr; }));
    withdrawal = top<QZWithdrawalController>();
    settle(1);
    // After this call the Alipay form is the one shown, with the bar button leading back to the
    // card.
    withdrawal->initShowView();
    auto *alipay = withdrawal->alipayController();
    QCOMPARE(withdrawal->shownChild(), alipay);
    QCOMPARE(withdrawal->theRightBarButtonItem()->title(), QString("银行卡提现"));
    type(alipay->inputALipayAccountTextField(), QStringLiteral("13911112222"));
    QVERIFY(UiTest::click(alipay->allWithdrawalButton()));
    type(alipay->inputWithdrawalPwdTextField(), QStringLiteral("8888"));
    alipay->dismissKeyboard();
    settle(1);
    QVERIFY(!UiTest::saveScreenshot(window_.get(), "wallet-withdrawal-alipay").isEmpty());
    QVERIFY(UiTest::click(alipay->withdrawalButton()));
    QVERIFY(waitFor([&] { return top<QZMyWalletController>() == wallet; }));
    QCOMPARE(e2e_.op().lastRequest("Pay/drawByTcer")->field("alipay_card"), QString("13911112222"));
    QCOMPARE(e2e_.op().lastRequest("Pay/drawByTcer")->field("draw_mode"), QString("1"));
    // Under review is now 100.50 + 22.88 = 123.38.
    QVERIFY(waitFor([&] { return wallet->reviewMoneyLabel()->text() == "123.38"; }));
    // The Alipay account is kept under the driver's licence.
    QCOMPARE(QZWithdrawalAlipayController::rememberedAccount(kLicence), QString("13911112222"));
    settle(2);
}

// Runs after the walk above, which set the password "8888" with its protecting phone.
void WalletEndToEnd::forgottenPasswordIsReplacedWithoutTellingTheWallet()
{
    // The walk sent a code to the protecting phone moments ago; the operator sends one a minute to a
    // number, so this one is asked for a minute later.
    e2e_.clock().advance(QZVcodeCountdown::kSeconds);
    // 15.00 more, so the emptied wallet's withdrawal button comes back on.
    e2e_.op().addWalletEntry(driver_, 1500, 1, QStringLiteral("订单收入(在线支付)"));
    // Replacing window_ destroys the previous test's window and its stack.
    window_ = std::make_unique<PhoneWindow>();
    auto *wallet = new QZMyWalletController();
    nav_ = new QZBaseNavigationController(wallet);
    window_->setRootViewController(nav_);
    QVERIFY(UiTest::showWindow(window_.get()));
    QVERIFY(waitFor([&] { return wallet->accountInfo() && wallet->withdrawalButton()->isEnabled(); }));
    settle(1);
    QVERIFY(UiTest::click(wallet->withdrawalButton()));
    QVERIFY(waitFor([&] { return top<QZWithdrawalController>() != nullptr; }));
    auto *withdrawal = top<QZWithdrawalController>();
    settle(1);
    // Either form is a QZWithdrawalFormController; which child shows is not pinned here.
    auto *form = qobject_cast<QZWithdrawalFormController *>(withdrawal->shownChild());
    QVERIFY(form);
    QVERIFY(UiTest::click(form->forgotWithdrawalPwdView()));
    QVERIFY(waitFor([&] { return top<QZSetWithdrawalPasswordController>() != nullptr; }));
    auto *password = top<QZSetWithdrawalPasswordController>();
    // Forgot mode, reached from the withdrawal form.
    QVERIFY(password->isForgotPassword());
    settle(1);
    // Baselines for the wallet's reloads; the checks at the end expect them unchanged.
    const int balanceRequests = requests("Pay/getLeftMoneyByTcer2");
    const int logRequests = requests("Pay/getAccountLog");

    type(passwordRow(password, 0), kProtectingPhone);
    password->dismissKeyboard();
    settle(0.3);
    auto *codeCell = qobject_cast<QZUserRegistGetVcodeCell *>(password->theTableView()->cellForRowAtIndexPath(IndexPath(0, 1)));
    QVERIFY(codeCell);
    // Baseline, since the earlier test already sent codes.
    const int codeRequests = requests("Yc/sendMsg");
    QVERIFY(UiTest::click(codeCell->getVcodeButton()));
    // Exactly one new code request, and the screen is sending.
    QVERIFY(waitFor([&] { return requests("Yc/sendMsg") == codeRequests + 1 && password->isBeingSentVcode(); }));
    settle(3);
    type(passwordRow(password, 1), e2e_.op().lastSmsCode(kProtectingPhone));
    type(passwordRow(password, 2), QStringLiteral("6666"));
    type(passwordRow(password, 3), QStringLiteral("6666"));
    password->dismissKeyboard();
    settle(0.5);
    QVERIFY(UiTest::click(password->submitButton()));

    // Back on the withdrawal screen; the wallet below was not told and loads nothing.
    QVERIFY(waitFor([&] { return top<QZWithdrawalController>() == withdrawal; }));
    // Null if no change request came, which the next check catches.
    const auto change = e2e_.op().lastRequest("Pay/changeTcerDrawPwd2");
    QVERIFY(change);
    QCOMPARE(change->signature, SignatureCheck::Valid);
    QCOMPARE(change->field("driving_licence"), kLicence);
    QCOMPARE(change->field("draw_mobile"), kProtectingPhone);
    QCOMPARE(change->field("draw_pwd"), QStringLiteral("6666"));
    // The reply's error is 0; the -1 default stands for a missing field.
    QCOMPARE(QJsonDocument::fromJson(change->replyBody).object().value("error").toInt(-1), 0);
    // Still the one set request from the first test: the forgot path changes the password and does
    // not set one.
    QCOMPARE(requests("Pay/setTcerDrawPwd2"), 1);
    settle(2);
    QCOMPARE(requests("Pay/getLeftMoneyByTcer2"), balanceRequests);
    QCOMPARE(requests("Pay/getAccountLog"), logRequests);
    // The password screen is popped, leaving just the wallet and the withdrawal screen.
    QCOMPARE(nav_->viewControllers(), (QList<ViewController *>{wallet, withdrawal}));
}

void WalletEndToEnd::codeGoesToTheNumberOnScreen_data()
{
    QTest::addColumn<QString>("earlier");
    QTest::addColumn<QString>("typed");
    // Each row types its own number, so neither falls under the one-a-minute limit of a number
    // used before.
    QTest::newRow("an earlier number stored") << QStringLiteral("13800000007") << QStringLiteral("13900000001");
    // An empty earlier number skips storing one first.
    QTest::newRow("nothing stored yet") << QString() << QStringLiteral("13900000002");
}

// The driver types the protecting phone and taps "发送验证码" with the keyboard still up: the code
// goes to the number on screen, not to one stored from an earlier edit, and at the first tap.
void WalletEndToEnd::codeGoesToTheNumberOnScreen()
{
    QFETCH(QString, earlier);
    QFETCH(QString, typed);
    window_ = std::make_unique<PhoneWindow>();
    auto *password = new QZSetWithdrawalPasswordController();
    // Forgot mode is set before the screen is pushed.
    password->setIsForgotPassword(true);
    // A plain root, so the password screen has something below it.
    nav_ = new QZBaseNavigationController(new ViewController());
    window_->setRootViewController(nav_);
    QVERIFY(UiTest::showWindow(window_.get()));
    nav_->pushViewController(password, false);
    settle(1);
    // Type, then drop the keyboard, so the number is stored in the data source.
    if (!earlier.isEmpty()) {
        type(passwordRow(password, 0), earlier);
        password->dismissKeyboard();
        settle(0.3);
        QCOMPARE(password->showSetWithdrawalPasswordDataSource().value("phone").toString(), earlier);
    }
    TextField *phone = passwordRow(password, 0);
    QVERIFY(UiTest::click(phone));
    // Select all and commit as input-method text, replacing the field's content with the keyboard
    // still up.
    phone->selectAll();
    UiTest::commitText(typed);
    settle(0.3);
    // Focus is kept: the field has not ended editing before the tap.
    QVERIFY(phone->hasFocus());
    // SMS count before the tap, since earlier rows and tests sent codes.
    const qsizetype sent = e2e_.op().smsMessages().size();
    auto *codeCell = qobject_cast<QZUserRegistGetVcodeCell *>(password->theTableView()->cellForRowAtIndexPath(IndexPath(0, 1)));
    QVERIFY(UiTest::click(codeCell->getVcodeButton()));
    QVERIFY(waitFor([&] { return password->isBeingSentVcode(); }));
    // Exactly one message, so the first tap sent it.
    QCOMPARE(e2e_.op().smsMessages().size(), sent + 1);
    QCOMPARE(e2e_.op().smsMessages().last().mobile, typed);
    // The typed number also reached the stored data.
    QCOMPARE(password->showSetWithdrawalPasswordDataSource().value("phone").toString(), typed);
    // Three seconds of clock before the next data row starts.
    settle(3);
}

QTEST_MAIN(WalletEndToEnd)
#include "tst_wallet_e2e.moc"
