/*
 * Declares the bank-card withdrawal form and the delegate that receives its two actions: a
 * change-card tap and a checked withdrawal, with the amount and password as entered text. The
 * delegate is held by plain pointer, not owned, and is called only while set.
 */
#pragma once

#include "QZWithdrawalFormController.h"

class QZWithdrawalHasBankCardController;

class QZWithdrawalHasBankCardControllerDelegate {
public:
    virtual ~QZWithdrawalHasBankCardControllerDelegate() = default;
    // The default does nothing, so a delegate need implement only the withdrawal itself.
    virtual void withdrawalHasBankCardControllerSelectedChangeBankCard(QZWithdrawalHasBankCardController *view) { Q_UNUSED(view); }
    virtual void withdrawalHasBankCardController(QZWithdrawalHasBankCardController *view, const QString &withdrawalMoney,
                                                 const QString &withdrawalPwd) = 0;
};

// The bank-card form of the withdrawal screen: card holder, masked number, amount and password.
class QZWithdrawalHasBankCardController : public QZWithdrawalFormController {
    Q_OBJECT
public:
    QZWithdrawalHasBankCardController();

    void setDelegate(QZWithdrawalHasBankCardControllerDelegate *delegate) { delegate_ = delegate; }
    // Setting the card does not refresh the labels. Call showInfo afterwards to show the new
    // number.
    void setBank_card(const QString &card) { bank_card_ = card; }
    QString bank_card() const { return bank_card_; }
    QLabel *bankCardAccountNameLabel() const { return bankCardAccountNameLabel_; }
    QLabel *bankCardAccountLabel() const { return bankCardAccountLabel_; }
    Button *changeBankCardButton() const { return changeBankCardButton_; }

    // Holder's name, masked number and balance.
    void showInfo();

protected:
    void initializeAppearance() override;
    // The scroll content is the view's height or 412 points, whichever is larger.
    int minimumContentHeight() const override { return 412; }
    int layoutTopArea(int width) override;
    void submitChecked(const QString &money, const QString &password) override;
    int keyboardOffsetFor(TextField *field) const override;

private:
    QZWithdrawalHasBankCardControllerDelegate *delegate_ = nullptr;  // the withdrawal screen, which owns this one
    QString bank_card_;
    QWidget *cardView_ = nullptr;
    QLabel *bankCardAccountNameLabel_ = nullptr;
    QLabel *bankCardAccountLabel_ = nullptr;
    Button *changeBankCardButton_ = nullptr;
};
