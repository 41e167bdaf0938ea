#include "QZSetWithdrawalPasswordController.h"

#include "Button.h"
#include "Clock.h"
#include "LookValues.h"
#include "NavigationController.h"
#include "Public.h"
#include "QZBaseTableView.h"
#include "QZHighlightButton.h"
#include "QZSendVcodeRequest.h"
#include "QZUserRegistNormalCell.h"
#include "QZVcodeCountdown.h"
#include "QZWalletRequest.h"
#include "TextField.h"
#include "ValueText.h"
#include "ViewHelpers.h"

#include <QPointer>

namespace {
constexpr int kTagOffset = 10;
constexpr int kVcodeRow = 1;
const char *const kAttachedProperty = "qzWithdrawalPasswordField";
} // namespace

QZSetWithdrawalPasswordController::QZSetWithdrawalPasswordController() = default;

int QZSetWithdrawalPasswordController::time() const
{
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
    countdown_->setButtonProvider([this] { return shownVcodeButton(); });
}

void QZSetWithdrawalPasswordController::initializeAppearance()
{
    QZBaseBackViewController::initializeAppearance();
    setTitle(QStringLiteral("提现密码设置"));
    theTableView_ = new QZBaseTableView(TableView::Style::Plain, this);
    theTableView_->setObjectName(QStringLiteral("theTableView"));
    theTableView_->configureBasicattributes();
    theTableView_->setSeparatorStyle(TableView::SeparatorStyle::None);
    theTableView_->setBounces(false);
    theTableView_->setDataSource(this);
    theTableView_->setDelegate(this);
    auto *gap = new QWidget();
    gap->resize(width(), 10);
    theTableView_->setTableHeaderView(gap);

    bottomSubmitBackgroundView_ = new QWidget(this);
    bottomSubmitBackgroundView_->setObjectName(QStringLiteral("bottomSubmitBackgroundView"));
    View::setBackgroundColor(bottomSubmitBackgroundView_, Look::screenBackground());
    submitButton_ = new QZHighlightButton(bottomSubmitBackgroundView_);
    submitButton_->setObjectName(QStringLiteral("submitButton"));
    submitButton_->setTitle(QStringLiteral("提交"));
    submitButton_->setBackgroundColor(Look::accentOrange());
    submitButton_->configureBasicattributes();
    connect(submitButton_, &Button::clicked, this, &QZSetWithdrawalPasswordController::clickSubmitButton);
    viewDidLayoutSubviews();
}

void QZSetWithdrawalPasswordController::viewWillAppear(bool animated)
{
    QZBaseBackViewController::viewWillAppear(animated);
    ka_startObservingKeyboardNotifications();
}

void QZSetWithdrawalPasswordController::viewWillDisappear(bool animated)
{
    QZBaseBackViewController::viewWillDisappear(animated);
    ka_stopObservingKeyboardNotifications();
}

void QZSetWithdrawalPasswordController::viewDidLayoutSubviews()
{
    if (!theTableView_)
        return;
    const int w = width();
    const int barTop = int(height() - kSubmitBarHeight - bottomConstraint_);
    bottomSubmitBackgroundView_->setGeometry(0, barTop, w, int(kSubmitBarHeight));
    submitButton_->setGeometry(20, 10, w - 40, 44);
    theTableView_->setGeometry(0, 0, w, std::max(0, barTop));
}

void QZSetWithdrawalPasswordController::ka_keyboardShowOrHideAnimationWithHeight(double height, double, AnimationCurve)
{
    bottomConstraint_ = height;
    viewDidLayoutSubviews();
}

int QZSetWithdrawalPasswordController::numberOfRowsInSection(TableView *, int) { return kRows; }

double QZSetWithdrawalPasswordController::heightForRowAtIndexPath(TableView *, const IndexPath &) { return kRowHeight; }

void QZSetWithdrawalPasswordController::attachField(TextField *field, int row)
{
    field->setTag(row + kTagOffset);
    if (field->property(kAttachedProperty).toBool())
        return;
    field->setProperty(kAttachedProperty, true);
    QPointer<TextField> guard(field);
    connect(field, &TextField::editingDidBegin, this, [this, guard] {
        if (guard && theTableView_)
            theTableView_->scrollToRowAtIndexPath(IndexPath(0, guard->tag() - kTagOffset), TableView::ScrollPosition::None, true);
    });
    connect(field, &TextField::editingDidEnd, this, [this, guard] {
        if (guard)
            textFieldDidEndEditing(guard);
    });
    connect(field, &QLineEdit::returnPressed, this, &QZSetWithdrawalPasswordController::dismissKeyboard);
}

TableViewCell *QZSetWithdrawalPasswordController::cellForRowAtIndexPath(TableView *tableView, const IndexPath &indexPath)
{
    if (indexPath.row == kVcodeRow) {
        auto *cell = QZUserRegistGetVcodeCell::cellForTableView(tableView);
        attachField(cell->inputVcodeTextField(), indexPath.row);
        // The code is a secret too: masked while typed.
        cell->inputVcodeTextField()->setSecureTextEntry(true);
        cell->setTheIndepath(indexPath);
        cell->setDelegate(this);
        QZUserRegistGetVcodeCell::showUserRegistGetVcodeCell(cell, indexPath, form_);
        countdown_->applyTo(cell->getVcodeButton());
        return cell;
    }
    auto *cell = QZUserRegistNormalCell::cellForTableView(tableView);
    attachField(cell->inputContentTextField(), indexPath.row);
    QZUserRegistNormalCell::showSetWithdrawalPasswordNormalCell(cell, indexPath, form_);
    return cell;
}

void QZSetWithdrawalPasswordController::willDisplayCell(TableView *, TableViewCell *cell, const IndexPath &)
{
    cell->setSeparatorInset(Look::zeroInsets());
    cell->setLayoutMargins(Look::zeroInsets());
}

void QZSetWithdrawalPasswordController::didSelectRowAtIndexPath(TableView *tableView, const IndexPath &indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
}

Button *QZSetWithdrawalPasswordController::shownVcodeButton() const
{
    if (!theTableView_)
        return nullptr;
    auto *cell = qobject_cast<QZUserRegistGetVcodeCell *>(theTableView_->cellForRowAtIndexPath(IndexPath(0, kVcodeRow)));
    return cell ? cell->getVcodeButton() : nullptr;
}

QString QZSetWithdrawalPasswordController::keyForTag(int tag)
{
    switch (tag) {
    case 10: return QStringLiteral("phone");
    case 11: return QStringLiteral("Vcode");
    case 12: return QStringLiteral("password");
    case 13: return QStringLiteral("againPassword");
    default: return {};
    }
}

void QZSetWithdrawalPasswordController::textFieldDidEndEditing(TextField *field)
{
    const QString key = keyForTag(field->tag());
    if (key.isEmpty())
        return;
    form_.insert(key, Public::checkEmptyWithString(field->text()) ? QString() : field->text());
    if (theTableView_)
        theTableView_->reloadRowsAtIndexPaths({IndexPath(0, field->tag() - kTagOffset)});
}

void QZSetWithdrawalPasswordController::dismissKeyboard() { View::endEditing(this); }

QString QZSetWithdrawalPasswordController::formText(const QString &key) const
{
    return ValueText::describe(form_.value(key));
}

void QZSetWithdrawalPasswordController::userRegistGetVcodeCell(QZUserRegistGetVcodeCell *, Button *, const IndexPath &)
{
    dismissKeyboard();
    const QString mobile = formText(QStringLiteral("phone"));
    if (!Public::checkPhoneNumber(mobile)) {
        Public::showErrorMessage(QStringLiteral("请输入正确的手机号码!"));
        return;
    }
    QZSendVcodeRequest::sendVcodeWithCountdown(mobile, countdown_, this, [this]() -> QWidget * {
        auto *cell = qobject_cast<QZUserRegistGetVcodeCell *>(theTableView_->cellForRowAtIndexPath(IndexPath(0, kVcodeRow)));
        return cell ? cell->inputVcodeTextField() : nullptr;
    });
}

QString QZSetWithdrawalPasswordController::validationError(const QVariantMap &form)
{
    auto text = [&form](const char *key) { return ValueText::describe(form.value(QLatin1String(key))); };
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
    const bool forgot = isForgotPassword_;
    submitButton_->setEnabled(false);
    QZWalletRequest::post(
        forgot ? QStringLiteral("Pay/changeTcerDrawPwd2") : QStringLiteral("Pay/setTcerDrawPwd2"),
        {{QStringLiteral("driving_licence"), QZWalletRequest::drivingLicence()},
         {QStringLiteral("draw_mobile"), mobile},
         {QStringLiteral("vcode"), vcode},
         {QStringLiteral("draw_pwd"), password}},
        {}, this, true, QStringLiteral("正在提交，请稍候..."),
        [this, forgot](const QJsonDocument &reply) {
            submitButton_->setEnabled(true);
            if (!reply.isObject())
                return;
            if (QZWalletRequest::errorOf(reply) != 0) {
                Public::showErrorMessage(QZWalletRequest::errorMessageOf(reply));
                return;
            }
            Public::showSuccessMessage(QStringLiteral("设置成功"));
            if (forgot) {
                navigationController()->popViewController(true);
                return;
            }
            if (auto *d = delegate_.get()) {
                d->setWithdrawalPasswordController(this, true);
                navigationController()->popViewController(true);
            }
        },
        [this] { submitButton_->setEnabled(true); });
}
