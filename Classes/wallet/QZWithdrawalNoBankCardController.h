#pragma once

#include "QZBaseViewController.h"

class QLabel;
class QZHighlightButton;
class QZWithdrawalNoBankCardController;

class QZWithdrawalNoBankCardControllerDelegate {
public:
    virtual ~QZWithdrawalNoBankCardControllerDelegate() = default;
    virtual void withdrawalNoBankCardController(QZWithdrawalNoBankCardController *view, QZHighlightButton *button) = 0;
};

// The notice that no bank card is bound, with the button that binds one.
class QZWithdrawalNoBankCardController : public QZBaseViewController {
    Q_OBJECT
public:
    QZWithdrawalNoBankCardController();

    void setDelegate(QZWithdrawalNoBankCardControllerDelegate *delegate) { delegate_ = delegate; }
    QZHighlightButton *bindingBankCardButton() const { return bindingBankCardButton_; }
    // The left inset of the notice image by screen size (-1: the layout's own).
    static int warmpromptImageInset();

protected:
    void initializeAppearance() override;
    void viewDidLayoutSubviews() override;

private:
    QZWithdrawalNoBankCardControllerDelegate *delegate_ = nullptr;  // the screen that owns this one
    QLabel *warmpromptImageView_ = nullptr;
    QLabel *noticeLabel_ = nullptr;
    QZHighlightButton *bindingBankCardButton_ = nullptr;
};
