/*
 * Runs the form for setting or resetting the withdrawal password. Four fields live in `form_` and
 * are written back as each field ends editing, keyed through the field's tag. The
 * verification-code row drives a countdown that finds its button through the cell currently shown.
 * Submit validates locally, then posts to the change or the set endpoint depending on
 * `isForgotPassword_`. The reply goes to two callbacks: one tied to the screen updates and pops
 * it, and one holding only a guarded pointer and a delegate copy, which reports a successful set
 * even after the screen is gone.
 */
#include "QZSetWithdrawalPasswordController.h"

#include "Button.h"
#include "Clock.h"
#include "NavigationController.h"
#include "Public.h"
#include "QZBaseTableView.h"
#include "QZHighlightButton.h"
#include "QZUserRegistNormalCell.h"
#include "QZVcodeCountdown.h"
#include "QZWalletRequest.h"
#include "TextField.h"
#include "ValueText.h"

#include <QPointer>

namespace {
constexpr int kVcodeRow = 1;
} // namespace

QZSetWithdrawalPasswordController::QZSetWithdrawalPasswordController() = default;

int QZSetWithdrawalPasswordController::time() const
{
    // Before the countdown exists, the full `kSeconds` is reported.
    return countdown_ ? countdown_->time() : QZVcodeCountdown::kSeconds;
}

bool QZSetWithdrawalPasswordController::isBeingSentVcode() const { return countdown_ && countdown_->isBeingSentVcode(); }

void QZSetWithdrawalPasswordController::initializeDataSource()
{
    form_ = QVariantMap{{QStringLiteral("phone"), QString()},
                        {QStringLiteral("Vcode"), QString()},
                        {QStringLiteral("password"), QString()},
                        {QStringLiteral("againPassword"), QString()}};
    countdown_ = new QZVcodeCountdown(QZVcodeCountdown::formCountingFormat(), QZVcodeCountdown::formIdleTitle(), this);
    // The button is looked up on each use, because cells are reused; the lookup gives null while
    // the code row is off screen.
    countdown_->setButtonProvider([this] { return shownVcodeButton(); });
}

void QZSetWithdrawalPasswordController::initializeAppearance()
{
    QZBaseBackViewController::initializeAppearance();
    setTitle(QStringLiteral("提现密码设置"));
    makeFormTable();
    submitButton_ = makeSubmitBar(QStringLiteral("submitButton"), QStringLiteral("提交"));
    connect(submitButton_, &Button::clicked, this, &QZSetWithdrawalPasswordController::clickSubmitButton);
    viewDidLayoutSubviews();
}

int QZSetWithdrawalPasswordController::numberOfRowsInSection(TableView *, int) { return kRows; }

TableViewCell *QZSetWithdrawalPasswordController::cellForRowAtIndexPath(TableView *tableView, const IndexPath &indexPath)
{
    if (indexPath.row == kVcodeRow)
        return vcodeCell(indexPath, form_, countdown_, this);
    auto *cell = QZUserRegistNormalCell::cellForTableView(tableView);
    // The field's tag encodes its row, which `textFieldDidEndEditing` turns back into a form key
    // and a row to reload.
    attachField(cell->inputContentTextField(), indexPath.row + kTagOffset);
    QZUserRegistNormalCell::showSetWithdrawalPasswordNormalCell(cell, indexPath, form_);
    return cell;
}

Button *QZSetWithdrawalPasswordController::shownVcodeButton() const
{
    QZUserRegistGetVcodeCell *cell = shownVcodeCell(kVcodeRow);
    return cell ? cell->getVcodeButton() : nullptr;
}

QString QZSetWithdrawalPasswordController::keyForTag(int tag)
{
    switch (tag) {
    case 10: return QStringLiteral("phone");
    case 11: return QStringLiteral("Vcode");
    case 12: return QStringLiteral("password");
    case 13: return QStringLiteral("againPassword");
    // Tags outside 10 to 13 give "", and the caller ignores them.
    default: return {};
    }
}

void QZSetWithdrawalPasswordController::textFieldDidEndEditing(TextField *field)
{
    const QString key = keyForTag(field->tag());
    if (key.isEmpty())
        return;
    // Text that `checkEmptyWithString` counts as empty is stored as "".
    form_.insert(key, Public::checkEmptyWithString(field->text()) ? QString() : field->text());
    reloadRow(field->tag() - kTagOffset);
}

QString QZSetWithdrawalPasswordController::formText(const QString &key) const
{
    return ValueText::describe(form_.value(key));
}

void QZSetWithdrawalPasswordController::userRegistGetVcodeCell(QZUserRegistGetVcodeCell *, Button *, const IndexPath &)
{
    // The phone is read from the form only when the code is sent.
    sendVcodeToPhone([this] { return formText(QStringLiteral("phone")); }, kVcodeRow, countdown_);
}

QString QZSetWithdrawalPasswordController::validationError(const QVariantMap &form)
{
    auto text = [&form](const char *key) { return ValueText::describe(form.value(QLatin1String(key))); };
    // Checks run in order, and the first failure is the one reported. A valid phone and code with
    // password "1234" and repeat "12345" gives the mismatch message.
    if (!Public::checkPhoneNumber(text("phone")))
        return QStringLiteral("请输入正确的手机号码!");
    if (Public::checkEmptyWithString(text("Vcode")))
        return QStringLiteral("请输入验证码!");
    if (Public::checkEmptyWithString(text("password")))
        return QStringLiteral("请输入提现密码!");
    if (text("password") != text("againPassword"))
        return QStringLiteral("两次输入的密码不一致，请重新输入!");
    return {};
}

void QZSetWithdrawalPasswordController::clickSubmitButton()
{
    // The keyboard goes down first, so a field still being edited ends its editing, which is how
    // its text reaches `form_`.
    dismissKeyboard();
    const QString error = validationError(form_);
    if (!error.isEmpty()) {
        Public::showErrorMessage(error);
        return;
    }
    submit(formText(QStringLiteral("password")), formText(QStringLiteral("phone")), formText(QStringLiteral("Vcode")));
}

void QZSetWithdrawalPasswordController::submit(const QString &password, const QString &mobile, const QString &vcode)
{
    // The mode is captured as it is at submit time, so the reply is handled in that mode.
    const bool forgot = isForgotPassword_;
    QPointer<QZSetWithdrawalPasswordController> self(this);
    const WeakDelegate<QZSetWithdrawalPasswordControllerDelegate> delegate = delegate_;
    // The button stays disabled while the request runs; both screen-bound callbacks enable it
    // again.
    submitButton_->setEnabled(false);
    QZWalletRequest::post(
        forgot ? QStringLiteral("Pay/changeTcerDrawPwd2") : QStringLiteral("Pay/setTcerDrawPwd2"),
        {{QStringLiteral("driving_licence"), QZWalletRequest::drivingLicence()},
         {QStringLiteral("draw_mobile"), mobile},
         {QStringLiteral("vcode"), vcode},
         {QStringLiteral("draw_pwd"), password}},
        {}, this, true, QStringLiteral("正在提交，请稍候..."),
        [this, forgot](const QJsonDocument &reply) {
            // The button comes back first, so it is usable whatever the reply turns out to be.
            submitButton_->setEnabled(true);
            if (!reply.isObject())
                return;
            if (QZWalletRequest::errorOf(reply) != 0) {
                Public::showErrorMessage(QZWalletRequest::errorMessageOf(reply));
                return;
            }
            Public::showSuccessMessage(QStringLiteral("设置成功"));
            // Reset mode always leaves the screen; set mode leaves only when a delegate is there
            // to hear of it.
            if (forgot || delegate_)
                navigationController()->popViewController(true);
        },
        [this] { submitButton_->setEnabled(true); },
        [self, forgot, delegate](const QJsonDocument &reply) {
            // The password is set even when the driver has left the screen meanwhile: the wallet
            // that asked for it still hears so.
            if (forgot || QZWalletRequest::errorOf(reply) != 0)
                return;
            // `get()` gives null once the delegate is gone; if the screen has been destroyed,
            // `self` passes a null controller.
            if (auto *d = delegate.get())
                d->setWithdrawalPasswordController(self, true);
        });
}
