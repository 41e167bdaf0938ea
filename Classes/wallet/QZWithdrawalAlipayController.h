#pragma once

#include "QZWithdrawalFormController.h"

class QZWithdrawalAlipayController;

class QZWithdrawalAlipayControllerDelegate {
public:
    virtual ~QZWithdrawalAlipayControllerDelegate() = default;
    virtual void withdrawalAlipayController(QZWithdrawalAlipayController *view, const QString &alipayAccount,
                                            const QString &withdrawalMoney, const QString &withdrawalPwd) = 0;
};

// The Alipay form of the withdrawal screen: account, amount and password. The account of the driver's
// last successful Alipay withdrawal is filled in each time the form is about to show.
class QZWithdrawalAlipayController : public QZWithdrawalFormController {
    Q_OBJECT
public:
    QZWithdrawalAlipayController();

    void setDelegate(QZWithdrawalAlipayControllerDelegate *delegate) { delegate_ = delegate; }
    TextField *inputALipayAccountTextField() const { return inputALipayAccountTextField_; }
    void clearAllFields();
    // Shows the driver's remembered account in the account field, when there is one.
    void fillRememberedAccount();

    // The Alipay account a driver last withdrew to (user default "currentAlipayAccount", kept per
    // driving-licence number so that no driver sees another's), and storing it after a success.
    static QString rememberedAccount(const QString &drivingLicence);
    static void rememberAccount(const QString &drivingLicence, const QString &account);

protected:
    void initializeAppearance() override;
    void viewWillAppear(bool animated) override;
    int minimumContentHeight() const override { return 362; }
    int layoutTopArea(int width) override;
    const QString *accountForChecks() const override;
    void submitChecked(const QString &money, const QString &password) override;
    int keyboardOffsetFor(TextField *field) const override;
    TextField *nextField(TextField *field) const override;

private:
    QZWithdrawalAlipayControllerDelegate *delegate_ = nullptr;  // the withdrawal screen, which owns this one
    TextField *inputALipayAccountTextField_ = nullptr;
    mutable QString accountText_;
};
