/*
 * Hosts three child controllers in one content area below a balance strip and receives all their
 * delegate calls. initializeAppearance builds the strip and the children, then initShowView picks
 * a side; the bar button toggles between the bank-card side and Alipay. A withdrawal tap from
 * either form arrives in draw. draw posts the request and keeps the form's button disabled until
 * an answer comes. On success it reports to the delegate and pops back. Binding, a forgotten
 * password and the FAQ each push another screen.
 */
#include "QZWithdrawalController.h"

#include "Label.h"
#include "LookValues.h"
#include "NavigationController.h"
#include "NavigationItem.h"
#include "Public.h"
#include "QZFAQWithdrawalController.h"
#include "QZSetWithdrawalPasswordController.h"
#include "QZWalletMoney.h"
#include "QZWalletRequest.h"
#include "TextField.h"
#include "ViewHelpers.h"

#include <QLabel>

namespace {
constexpr int kBalanceHeight = 64;
}

QZWithdrawalController::QZWithdrawalController() = default;

void QZWithdrawalController::initializeDataSource() {}

void QZWithdrawalController::initializeAppearance()
{
    QZBaseBackViewController::initializeAppearance();
    setTitle(QStringLiteral("提现申请"));
    // An empty balance becomes "0" so the label and the forms below get a number.
    if (Public::checkEmptyWithString(canBeWithdrawalMoney_))
        canBeWithdrawalMoney_ = QStringLiteral("0");

    balanceView_ = new QWidget(this);
    View::setBackgroundColor(balanceView_, Qt::white);
    canBeWithdrawalCaption_ = new Label(QStringLiteral("可提现金额(元)"), balanceView_);
    canBeWithdrawalCaption_->setFont(Look::font(14));
    canBeWithdrawalLabel_ = new Label(balanceView_);
    canBeWithdrawalLabel_->setObjectName(QStringLiteral("canBeWithdrawalLabel"));
    canBeWithdrawalLabel_->setFont(Look::font(24));
    canBeWithdrawalLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QPalette palette = canBeWithdrawalLabel_->palette();
    palette.setColor(QPalette::WindowText, Look::accentBlue());
    canBeWithdrawalLabel_->setPalette(palette);
    // The balance is shown in yuan with two decimals: 1230 fen shows as "12.30".
    canBeWithdrawalLabel_->setText(QZWalletMoney::yuanText(QZWalletMoney::fenOf(canBeWithdrawalMoney_)));
    theShowContentBackgroundView_ = new QWidget(this);
    theShowContentBackgroundView_->setObjectName(QStringLiteral("theShowContentBackgroundView"));

    // The children are made after balanceView_ exists, because each form keeps it as a row above
    // its own when it lifts for the keyboard.
    setupChildControllers();
    theRightBarButtonItem_ = new BarButtonItem(QStringLiteral("支付宝提现"), this, [this] { initShowView(); });
    navigationItem()->setRightBarButtonItem(theRightBarButtonItem_);
    // isALipayWithdrawal_ names the side the next toggle shows, so false here makes initShowView
    // open the bank-card side.
    isALipayWithdrawal_ = false;
    initShowView();
    // Runs the layout once now so the first shown child gets the content area's rect.
    viewDidLayoutSubviews();
}

void QZWithdrawalController::setupChildControllers()
{
    noBankCard_ = new QZWithdrawalNoBankCardController();
    noBankCard_->setDelegate(this);
    hasBankCard_ = new QZWithdrawalHasBankCardController();
    hasBankCard_->setDelegate(this);
    hasBankCard_->setBank_card(bank_card_);
    hasBankCard_->setCanBeWithdrawalMoney(canBeWithdrawalMoney_);
    alipay_ = new QZWithdrawalAlipayController();
    alipay_->setDelegate(this);
    alipay_->setCanBeWithdrawalMoney(canBeWithdrawalMoney_);
    // The no-card child is left out here. Only the two forms are connected to the password and FAQ
    // signals and given the balance strip as a row above.
    for (QZWithdrawalFormController *form : {static_cast<QZWithdrawalFormController *>(hasBankCard_),
                                             static_cast<QZWithdrawalFormController *>(alipay_)}) {
        connect(form, &QZWithdrawalFormController::forgotWithdrawalPassword, this, &QZWithdrawalController::openForgotPassword);
        connect(form, &QZWithdrawalFormController::FAQ_withdrawal, this, &QZWithdrawalController::openFAQ);
        form->setRowsAbove({balanceView_});
    }
    // Each child is loaded into the content area and hidden; show() later reveals one.
    for (ViewController *child : {static_cast<ViewController *>(noBankCard_), static_cast<ViewController *>(hasBankCard_),
                                  static_cast<ViewController *>(alipay_)}) {
        addChildViewController(child);
        child->setParent(theShowContentBackgroundView_);
        child->loadViewIfNeeded();
        child->hide();
    }
}

void QZWithdrawalController::viewDidLayoutSubviews()
{
    // Layout can be asked for before initializeAppearance has built the views, and is skipped
    // until then.
    if (!balanceView_)
        return;
    const int w = width();
    balanceView_->setGeometry(0, 0, w, kBalanceHeight);
    canBeWithdrawalCaption_->setGeometry(15, 0, 140, kBalanceHeight);
    canBeWithdrawalLabel_->setGeometry(150, 0, w - 165, kBalanceHeight);
    // The content area takes what is left below the 64-high strip and is never negative: a view 50
    // high gives 0.
    theShowContentBackgroundView_->setGeometry(0, kBalanceHeight, w, std::max(0, height() - kBalanceHeight));
    if (shown_)
        shown_->setGeometry(theShowContentBackgroundView_->rect());
}

void QZWithdrawalController::show(ViewController *child)
{
    // Hides every other child so that only one shows. shown_ is then used by the layout and by
    // dismissKeyboard.
    for (ViewController *other : {static_cast<ViewController *>(noBankCard_), static_cast<ViewController *>(hasBankCard_),
                                  static_cast<ViewController *>(alipay_)})
        if (other != child)
            other->hide();
    shown_ = child;
    child->setGeometry(theShowContentBackgroundView_->rect());
    child->show();
}

void QZWithdrawalController::initShowView()
{
    dismissKeyboard();
    // When the flag is true, the Alipay form shows, cleared and refilled with the remembered
    // account, and the bar button then offers the bank-card side.
    if (isALipayWithdrawal_) {
        isALipayWithdrawal_ = false;
        theRightBarButtonItem_->setTitle(QStringLiteral("银行卡提现"));
        alipay_->clearAllFields();
        alipay_->fillRememberedAccount();
        show(alipay_);
        return;
    }
    isALipayWithdrawal_ = true;
    theRightBarButtonItem_->setTitle(QStringLiteral("支付宝提现"));
    // Without a bound card, the notice shows in place of the card form.
    if (Public::checkEmptyWithString(bank_card_)) {
        show(noBankCard_);
        return;
    }
    hasBankCard_->clearFields();
    show(hasBankCard_);
}

void QZWithdrawalController::dismissKeyboard()
{
    View::endEditing(this);
    // Only the two forms lift the screen for the keyboard, so only they have a lift to undo; the
    // cast holds only for them.
    if (shown_ == hasBankCard_ || shown_ == alipay_)
        static_cast<QZWithdrawalFormController *>(shown_)->dismissKeyboard();
}

// --- the children's ways out -----------------------------------------------------------------------

void QZWithdrawalController::pushBinding()
{
    // Both the no-card notice and the card form's change request lead here. This screen is the
    // binding delegate, so the result comes back in bindingBankCardController.
    auto *screen = new QZBindingBankCardController();
    screen->setDelegate(this);
    navigationController()->pushViewController(screen, true);
}

void QZWithdrawalController::withdrawalNoBankCardController(QZWithdrawalNoBankCardController *, QZHighlightButton *)
{
    pushBinding();
}

void QZWithdrawalController::withdrawalHasBankCardControllerSelectedChangeBankCard(QZWithdrawalHasBankCardController *)
{
    pushBinding();
}

void QZWithdrawalController::openForgotPassword()
{
    auto *screen = new QZSetWithdrawalPasswordController();
    // Opens the password screen in its forgot mode with no delegate, so nothing here waits for its
    // result.
    screen->setIsForgotPassword(true);
    navigationController()->pushViewController(screen, true);
}

void QZWithdrawalController::openFAQ() { navigationController()->pushViewController(new QZFAQWithdrawalController(), true); }

void QZWithdrawalController::bindingBankCardController(QZBindingBankCardController *, bool, const QString &bankCard)
{
    // The new card goes to this screen, so later toggles find a card, and to the card form.
    bank_card_ = bankCard;
    hasBankCard_->setBank_card(bankCard);
    hasBankCard_->showInfo();
    // Back on the bank-card side, with the new card.
    isALipayWithdrawal_ = false;
    initShowView();
}

// --- withdrawing -------------------------------------------------------------------------------------

void QZWithdrawalController::withdrawalHasBankCardController(QZWithdrawalHasBankCardController *view,
                                                             const QString &withdrawalMoney, const QString &withdrawalPwd)
{
    // The card withdrawal passes no Alipay account, so draw remembers none.
    draw(view, QStringLiteral("Pay/drawByTcerForUnionPay"),
         {{QStringLiteral("driving_licence"), QZWalletRequest::drivingLicence()},
          {QStringLiteral("money"), withdrawalMoney},
          {QStringLiteral("draw_pwd"), withdrawalPwd}},
         QString());
}

void QZWithdrawalController::withdrawalAlipayController(QZWithdrawalAlipayController *view, const QString &alipayAccount,
                                                        const QString &withdrawalMoney, const QString &withdrawalPwd)
{
    // Signed in this order: licence, amount, account, mode, password. The account is also passed
    // on so it can be remembered after a success.
    draw(view, QStringLiteral("Pay/drawByTcer"),
         {{QStringLiteral("driving_licence"), QZWalletRequest::drivingLicence()},
          {QStringLiteral("money"), withdrawalMoney},
          {QStringLiteral("alipay_card"), alipayAccount},
          {QStringLiteral("draw_mode"), QStringLiteral("1")},
          {QStringLiteral("draw_pwd"), withdrawalPwd}},
         alipayAccount);
}

void QZWithdrawalController::draw(QZWithdrawalFormController *form, const QString &interface,
                                  const QList<QPair<QString, QString>> &signedParams, const QString &alipayAccount)
{
    // The button is disabled from here on; the done and failed callbacks below enable it again.
    form->setRequestRunning(true);
    const QString licence = QZWalletRequest::drivingLicence();
    QPointer<QZWithdrawalFormController> guard(form);
    QPointer<QZWithdrawalController> self(this);
    // The delegate is copied by value so that evenIfGone can still reach it after this screen is
    // destroyed.
    const WeakDelegate<QZWithdrawalControllerDelegate> delegate = delegate_;
    QZWalletRequest::post(
        interface, signedParams, {}, this, false, QStringLiteral("正在提交，请稍候..."),
        [this, guard](const QJsonDocument &reply) {
            // guard covers the form, which can be gone even while this screen still lives.
            if (guard)
                guard->setRequestRunning(false);
            // A reply that is not JSON re-enables the button and shows no message.
            if (!reply.isObject())
                return;
            // A reply without "error" counts as a failure, through errorOf's default of -1.
            if (QZWalletRequest::errorOf(reply) != 0) {
                Public::showErrorMessage(QZWalletRequest::errorMessageOf(reply));
                return;
            }
            Public::showSuccessMessage(QStringLiteral("申请成功，3个工作日内到账"));
            // The screen leaves only when it has a delegate. Without one, the form stays and its
            // button is enabled again.
            if (delegate_) {
                // The form stays disabled while the screen leaves: nothing more is sent from it.
                if (guard)
                    guard->setRequestRunning(true);
                goBack();
            }
        },
        [guard] {
            if (guard)
                guard->setRequestRunning(false);
        },
        [self, delegate, alipayAccount, licence](const QJsonDocument &reply) {
            // The money is on its way even when the driver has left the screen meanwhile: the
            // account is remembered and the wallet reloads its balance.
            if (QZWalletRequest::errorOf(reply) != 0)
                return;
            if (!alipayAccount.isEmpty())
                QZWithdrawalAlipayController::rememberAccount(licence, alipayAccount);
            // self is null if the screen has gone meanwhile; the delegate still hears of the
            // success.
            if (auto *d = delegate.get())
                d->withdrawalController(self, true);
        });
}

void QZWithdrawalController::goBack()
{
    // Back to the screen below this one: a help page opened meanwhile goes too, not in its place.
    NavigationController *nav = navigationController();
    const QList<ViewController *> screens = nav ? nav->viewControllers() : QList<ViewController *>();
    // at > 0 also rules out a missing navigation controller, since the empty list gives -1, and
    // this screen being the root.
    const qsizetype at = screens.indexOf(this);
    if (at > 0)
        nav->popToViewController(screens.at(at - 1), true);
}
