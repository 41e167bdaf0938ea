/*
 * Declares the bank-card information screen and the delegate that hears when it is left. The
 * screen is also the delegate of the no-card child and of the binding screen, so events from both
 * land in one class and feed checkBankCardInfo. Widget fields are plain pointers that stay null
 * until initializeAppearance. The no-card child is held in a QPointer.
 */
#pragma once

#include "QZBaseBackViewController.h"
#include "QZBindingBankCardController.h"
#include "QZWithdrawalNoBankCardController.h"
#include "WeakDelegate.h"

#include <QPointer>

class QLabel;
class QZBankCardInformationController;
class QZHighlightButton;

// The default body ignores both arguments, so an implementer overrides it only if it needs the
// event.
class QZBankCardInformationControllerDelegate {
public:
    virtual ~QZBankCardInformationControllerDelegate() = default;
    // The screen was left (whether or not a card was bound).
    virtual void bankCardInformationController(QZBankCardInformationController *controller, bool refresh)
    {
        Q_UNUSED(controller);
        Q_UNUSED(refresh);
    }
};

// The bound bank card (holder and masked number, with a button to change it), or the notice that
// none is bound with a button to bind one.
class QZBankCardInformationController : public QZBaseBackViewController,
                                        public QZWithdrawalNoBankCardControllerDelegate,
                                        public QZBindingBankCardControllerDelegate {
    Q_OBJECT
public:
    QZBankCardInformationController();

    // Setting the number does not refresh the view; checkBankCardInfo does that.
    void setBank_card(const QString &card) { bank_card_ = card; }
    QString bank_card() const { return bank_card_; }
    // The delegate is kept in a WeakDelegate and is checked for null through get() before each
    // use.
    void setDelegate(QZBankCardInformationControllerDelegate *delegate) { delegate_ = delegate; }
    QWidget *bankcardInfoView() const { return bankcardInfoView_; }
    QLabel *bankCardAccountNameLabel() const { return bankCardAccountNameLabel_; }
    QLabel *bankCardAccountLabel() const { return bankCardAccountLabel_; }
    QZHighlightButton *changeBankCardButton() const { return changeBankCardButton_; }
    // Null until a check first finds no card.
    QZWithdrawalNoBankCardController *noBankCardController() const { return noBankCard_; }

    void checkBankCardInfo();
    // Fills the labels from bank_card_ and the current user; the widgets from initializeAppearance
    // must already exist.
    void haveBankCard();

    void withdrawalNoBankCardController(QZWithdrawalNoBankCardController *view, QZHighlightButton *button) override;
    void bindingBankCardController(QZBindingBankCardController *controller, bool bindingSuccess,
                                   const QString &bankCard) override;

public slots:
    void clickChangeBankCardButton();
    void clickBackBtn() override;

protected:
    void initializeAppearance() override;
    void viewDidLayoutSubviews() override;

private:
    // An empty number means no card is bound.
    QString bank_card_;
    WeakDelegate<QZBankCardInformationControllerDelegate> delegate_;
    QWidget *bankcardInfoView_ = nullptr;
    QLabel *bankCardAccountNameLabel_ = nullptr;
    QLabel *bankCardAccountLabel_ = nullptr;
    QZHighlightButton *changeBankCardButton_ = nullptr;
    QPointer<QZWithdrawalNoBankCardController> noBankCard_;
};
