/*
 * Declares the withdrawal screen and the delegate interface it reports a successful request to.
 * The screen takes a balance text and a bank-card number from outside before it is built. It
 * implements the delegates of the no-card notice, the card form, the Alipay form and the binding
 * screen, so every action of those screens comes back to it. It owns the balance strip, the
 * content area and the three children shown in it.
 */
#pragma once

#include "QZBaseBackViewController.h"
#include "QZBindingBankCardController.h"
#include "QZWithdrawalAlipayController.h"
#include "QZWithdrawalHasBankCardController.h"
#include "QZWithdrawalNoBankCardController.h"
#include "WeakDelegate.h"

class BarButtonItem;
class QLabel;
class QZWithdrawalController;

// The default body does nothing, so an implementer overrides only what it needs. controller is
// null when the screen was destroyed before the reply came.
class QZWithdrawalControllerDelegate {
public:
    virtual ~QZWithdrawalControllerDelegate() = default;
    // A withdrawal was asked for successfully.
    virtual void withdrawalController(QZWithdrawalController *controller, bool applySuccess)
    {
        Q_UNUSED(controller);
        Q_UNUSED(applySuccess);
    }
};

// The withdrawal screen: a bar item switches between the bank-card side (the card form, or the notice
// that none is bound) and the Alipay form. Each request is sent once: the form's button stays
// disabled from the tap until the reply or the failure.
class QZWithdrawalController : public QZBaseBackViewController,
                               public QZWithdrawalNoBankCardControllerDelegate,
                               public QZWithdrawalHasBankCardControllerDelegate,
                               public QZWithdrawalAlipayControllerDelegate,
                               public QZBindingBankCardControllerDelegate {
    Q_OBJECT
public:
    QZWithdrawalController();

    // Must be set before the view is built: initializeAppearance copies it into the label and the
    // forms, and later changes do not reach them.
    void setCanBeWithdrawalMoney(const QString &money) { canBeWithdrawalMoney_ = money; }
    QString canBeWithdrawalMoney() const { return canBeWithdrawalMoney_; }
    // Also read by the card form when the view is built; after a binding,
    // bindingBankCardController updates both copies.
    void setBank_card(const QString &card) { bank_card_ = card; }
    QString bank_card() const { return bank_card_; }
    void setDelegate(QZWithdrawalControllerDelegate *delegate) { delegate_ = delegate; }
    // True while the bank-card side shows, meaning the bar button's next tap shows Alipay.
    bool isALipayWithdrawal() const { return isALipayWithdrawal_; }
    BarButtonItem *theRightBarButtonItem() const { return theRightBarButtonItem_; }
    QLabel *canBeWithdrawalLabel() const { return canBeWithdrawalLabel_; }
    QWidget *theShowContentBackgroundView() const { return theShowContentBackgroundView_; }
    QZWithdrawalNoBankCardController *noBankCardController() const { return noBankCard_; }
    QZWithdrawalHasBankCardController *hasBankCardController() const { return hasBankCard_; }
    QZWithdrawalAlipayController *alipayController() const { return alipay_; }
    // The child whose view shows now.
    ViewController *shownChild() const { return shown_; }

    // Toggles the side on each call; it is also the bar button's action.
    void initShowView();

    void withdrawalNoBankCardController(QZWithdrawalNoBankCardController *view, QZHighlightButton *button) override;
    void withdrawalHasBankCardControllerSelectedChangeBankCard(QZWithdrawalHasBankCardController *view) override;
    void withdrawalHasBankCardController(QZWithdrawalHasBankCardController *view, const QString &withdrawalMoney,
                                         const QString &withdrawalPwd) override;
    void withdrawalAlipayController(QZWithdrawalAlipayController *view, const QString &alipayAccount,
                                    const QString &withdrawalMoney, const QString &withdrawalPwd) override;
    void bindingBankCardController(QZBindingBankCardController *controller, bool bindingSuccess,
                                   const QString &bankCard) override;

public slots:
    // Ends editing and lowers the screen if a form lifted it.
    void dismissKeyboard();

protected:
    void initializeDataSource() override;
    void initializeAppearance() override;
    void viewDidLayoutSubviews() override;

private:
    void setupChildControllers();
    void show(ViewController *child);
    void openForgotPassword();
    void openFAQ();
    void pushBinding();
    // Posts a withdrawal for a form; a non-empty alipayAccount is remembered for the driver after
    // a success.
    void draw(QZWithdrawalFormController *form, const QString &interface, const QList<QPair<QString, QString>> &signedParams,
              const QString &alipayAccount);
    // Pops this screen and whatever was pushed over it.
    void goBack();

    // Kept as the server's text and converted to fen only for display and checks.
    QString canBeWithdrawalMoney_;
    QString bank_card_;
    WeakDelegate<QZWithdrawalControllerDelegate> delegate_;
    bool isALipayWithdrawal_ = false;
    BarButtonItem *theRightBarButtonItem_ = nullptr;
    QWidget *balanceView_ = nullptr;
    QLabel *canBeWithdrawalCaption_ = nullptr;
    QLabel *canBeWithdrawalLabel_ = nullptr;
    // Holds the child views below the balance strip.
    QWidget *theShowContentBackgroundView_ = nullptr;
    QZWithdrawalNoBankCardController *noBankCard_ = nullptr;
    QZWithdrawalHasBankCardController *hasBankCard_ = nullptr;
    QZWithdrawalAlipayController *alipay_ = nullptr;
    // nullptr until the first initShowView.
    ViewController *shown_ = nullptr;
};
