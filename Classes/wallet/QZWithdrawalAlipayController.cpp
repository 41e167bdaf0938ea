/*
 * Adds the Alipay account row on top of the shared withdrawal form. It also keeps a user-default
 * map from driving-licence number to the last Alipay account used. The base form drives layout,
 * validation and submission through the overrides here: layoutTopArea places the account row,
 * accountForChecks hands the account to validation, and submitChecked passes the checked texts to
 * the delegate.
 */
#include "QZWithdrawalAlipayController.h"

#include "BoxView.h"
#include "PhoneScreen.h"
#include "Public.h"
#include "QZWalletRequest.h"
#include "TextField.h"
#include "UserDefaults.h"

namespace {
const QString kAccountKey = QStringLiteral("currentAlipayAccount");
}

QZWithdrawalAlipayController::QZWithdrawalAlipayController() = default;

QString QZWithdrawalAlipayController::rememberedAccount(const QString &drivingLicence)
{
    // A plain text under the key has no owner: it is never shown.
    const QVariantMap byDriver = UserDefaults::standard().value(kAccountKey).toMap();
    // Without a driver number nothing is looked up.
    if (drivingLicence.isEmpty())
        return {};
    return byDriver.value(drivingLicence).toString();
}

void QZWithdrawalAlipayController::rememberAccount(const QString &drivingLicence, const QString &account)
{
    if (drivingLicence.isEmpty())
        return;
    // The whole map is read, changed and written back, so the other drivers' accounts are kept. It
    // is then synchronized.
    QVariantMap byDriver = UserDefaults::standard().value(kAccountKey).toMap();
    byDriver.insert(drivingLicence, account);
    UserDefaults::standard().setValue(kAccountKey, byDriver);
    UserDefaults::standard().synchronize();
}

void QZWithdrawalAlipayController::initializeAppearance()
{
    inputALipayAccountTextField_ = makeField("inputALipayAccountTextField", QStringLiteral("请输入支付宝账号"), false);
    inputALipayAccountTextField_->setKeyboardType(KeyboardType::EmailAddress);
    // The account field is made before the base builds its rows, so its box becomes the first row.
    // It is shown along with the rest when the base shows the scroll view.
    QZWithdrawalFormController::initializeAppearance();
}

void QZWithdrawalAlipayController::viewWillAppear(bool animated)
{
    QZWithdrawalFormController::viewWillAppear(animated);
    fillRememberedAccount();
}

void QZWithdrawalAlipayController::fillRememberedAccount()
{
    if (!inputALipayAccountTextField_)
        return;
    const QString account = rememberedAccount(QZWalletRequest::drivingLicence());
    if (!Public::checkEmptyWithString(account))
        inputALipayAccountTextField_->setText(account);
}

void QZWithdrawalAlipayController::clearAllFields()
{
    clearFields();
    if (inputALipayAccountTextField_)
        inputALipayAccountTextField_->clear();
}

int QZWithdrawalAlipayController::layoutTopArea(int width)
{
    QWidget *box = inputALipayAccountTextField_->parentWidget();
    box->setGeometry(15, 16, width - 30, 50);
    inputALipayAccountTextField_->setGeometry(12, 0, box->width() - 24, 50);
    // Returns the y at which the shared rows start: 16 of top margin, a 50 row and a 12 gap make
    // 78.
    return 16 + 50 + 12;
}

const QString *QZWithdrawalAlipayController::accountForChecks() const
{
    // The text is copied into the mutable member so the returned pointer stays valid after this
    // call. A non-null pointer is what makes validation ask for an account.
    accountText_ = inputALipayAccountTextField_->text();
    return &accountText_;
}

void QZWithdrawalAlipayController::submitChecked(const QString &money, const QString &password)
{
    if (delegate_)
        delegate_->withdrawalAlipayController(this, inputALipayAccountTextField_->text(), money, password);
}

TextField *QZWithdrawalAlipayController::nextField(TextField *field) const
{
    if (field == inputALipayAccountTextField_)
        return inputWithdrawalMoneyTextField();
    return QZWithdrawalFormController::nextField(field);
}

int QZWithdrawalAlipayController::keyboardOffsetFor(TextField *field) const
{
    const bool account = field == inputALipayAccountTextField_;
    const bool amount = field == inputWithdrawalMoneyTextField();
    const bool password = field == inputWithdrawalPwdTextField();
    switch (PhoneScreen::main().sizeClass()) {
    // Lift offsets for each field on the two smaller screen classes; every other size class uses
    // 0.
    case ScreenSizeClass::Pixels640x960: return account ? 88 : amount ? 148 : password ? 208 : 0;
    case ScreenSizeClass::Pixels640x1136: return amount || password ? 68 : 0;
    default: return 0;
    }
}
