/*
 * Resets a forgotten login password with an SMS code: four boxed fields on one content view above
 * a submit bar, and a send-code button run by a countdown. Sending a code checks only the number;
 * the submit button checks all four fields, posts "Tc/forgetPwd" and returns to the login screen
 * in the navigation stack. While a field is edited, lift_ moves only the content view up;
 * placeContent reads it, liftContent animates its changes and dismissKeyboard puts it back to 0.
 * layoutForm does nothing until initializeAppearance has made the content view.
 */
#include "QZForgotPasswordController.h"

#include "Animation.h"
#include "BoxView.h"
#include "Button.h"
#include "Clock.h"
#include "NavigationController.h"
#include "PhoneScreen.h"
#include "Public.h"
#include "QZAccountFormLook.h"
#include "QZAccountRequest.h"
#include "QZHighlightButton.h"
#include "QZLoginPasswordCheck.h"
#include "QZSendVcodeRequest.h"
#include "QZUserLoginController.h"
#include "QZVcodeCountdown.h"
#include "TextField.h"
#include "ViewHelpers.h"

#include <QEvent>
#include <QLabel>

namespace {
// Tags attached to the four fields; liftForField chooses the extra lift by them.
constexpr int kPhoneTag = 10;
constexpr int kVcodeTag = 11;
constexpr int kPasswordTag = 12;
constexpr int kAgainTag = 13;
// Seconds the content view takes to move up or back.
constexpr double kLiftDuration = 0.25;
} // namespace

QZForgotPasswordController::QZForgotPasswordController()
{
    setObjectName(QStringLiteral("forgotPasswordController"));
}

// Before initializeAppearance makes the countdown, the full kSeconds is reported.
int QZForgotPasswordController::time() const { return countdown_ ? countdown_->time() : QZVcodeCountdown::kSeconds; }

QString QZForgotPasswordController::validationError(const QString &mobile, const QString &vcode,
                                                    const QString &password, const QString &again)
{
    // Checked in order: number, then code, then the two new passwords, whose rules are
    // QZLoginPasswordCheck's.
    if (!Public::checkPhoneNumber(mobile))
        return QStringLiteral("请输入正确的手机号码!");
    if (Public::checkEmptyWithString(vcode))
        return QStringLiteral("请输入验证码!");
    return QZLoginPasswordCheck::newPasswordError(password, again);
}

double QZForgotPasswordController::liftForField(int tag)
{
    // Extra lift by screen size: on 640x1136 only the password fields get 38; on 640x960 the code
    // field gets 72 and the password fields 108; the phone field and every other size get 0.
    switch (PhoneScreen::main().sizeClass()) {
    case ScreenSizeClass::Pixels640x1136:
        return tag == kPasswordTag || tag == kAgainTag ? 38 : 0;
    case ScreenSizeClass::Pixels640x960:
        if (tag == kVcodeTag)
            return 72;
        return tag == kPasswordTag || tag == kAgainTag ? 108 : 0;
    default:
        return 0;
    }
}

void QZForgotPasswordController::initializeAppearance()
{
    QZAccountFormController::initializeAppearance();
    setTitle(QStringLiteral("忘记密码"));

    // The content view is watched so a press on its empty area closes the keyboard.
    theContentBackgroundView_ = new QWidget(this);
    theContentBackgroundView_->setObjectName(QStringLiteral("theContentBackgroundView"));
    theContentBackgroundView_->installEventFilter(this);
    auto box = [this](const char *name) {
        auto *view = new BoxView(theContentBackgroundView_);
        view->setObjectName(QLatin1String(name));
        view->setFillColor(Qt::white);
        view->setBorder(1, AccountForm::boxBorder());
        return view;
    };
    auto field = [](BoxView *box, const char *icon, const char *name, const char *placeholder) {
        return AccountForm::addIconAndField(box, QLatin1String(icon), QLatin1String(name),
                                            QString::fromUtf8(placeholder))
            .field;
    };
    inputPhoneBackgroundView_ = box("inputPhoneBackgroundView");
    inputPhoneTextField_ = field(inputPhoneBackgroundView_, "login_tell", "inputPhoneTextField", "请输入手机号码");
    inputPhoneTextField_->setKeyboardType(KeyboardType::NumberPad);
    inputVcodeBackgroundView_ = box("inputVcodeBackgroundView");
    inputVcodeTextField_ = field(inputVcodeBackgroundView_, "login_vcode", "inputVcodeTextField", "请输入验证码");
    inputVcodeTextField_->setKeyboardType(KeyboardType::NumberPad);
    inputPasswordBackgroundView_ = box("inputPasswordBackgroundView");
    inputPasswordTextField_ = field(inputPasswordBackgroundView_, "login_lock", "inputPasswordTextField", "请输入新密码");
    againInputPasswordBackgroundView_ = box("againInputPasswordBackgroundView");
    againInputPasswordTextField_ =
        field(againInputPasswordBackgroundView_, "login_lock", "againInputPasswordTextField", "请再次输入新密码");
    // Both new-password fields hide their text and use an ASCII keyboard.
    for (TextField *password : {inputPasswordTextField_.data(), againInputPasswordTextField_.data()}) {
        password->setKeyboardType(KeyboardType::ASCIICapable);
        password->setSecureTextEntry(true);
    }
    // Attaching gives each field its tag and the delegate calls below.
    attachField(inputPhoneTextField_, kPhoneTag);
    attachField(inputVcodeTextField_, kVcodeTag);
    attachField(inputPasswordTextField_, kPasswordTag);
    attachField(againInputPasswordTextField_, kAgainTag);

    getVcodeButton_ = new QZHighlightButton(theContentBackgroundView_);
    getVcodeButton_->setObjectName(QStringLiteral("getVcodeButton"));
    getVcodeButton_->setTitle(QZVcodeCountdown::loginIdleTitle());
    getVcodeButton_->setFont(Look::font(14));
    getVcodeButton_->setTitleColor(Look::buttonTitleColor());
    getVcodeButton_->setTitleColor(Look::buttonTitleColor(), Button::Disabled);
    getVcodeButton_->setBackgroundColor(Look::accentOrange());
    // Corner radius 3 with clipping.
    getVcodeButton_->configureBasicattributes();
    connect(getVcodeButton_, &Button::clicked, this, &QZForgotPasswordController::clickGetVcodeButton);

    countdown_ = new QZVcodeCountdown(QZVcodeCountdown::loginCountingFormat(), QZVcodeCountdown::loginIdleTitle(),
                                      this);
    // The countdown drives this button's title while counting, and the phone field is passed to it
    // as a widget to lock.
    countdown_->setButton(getVcodeButton_);
    countdown_->setLockedWidgets({inputPhoneTextField_});

    settingButton_ = makeSubmitBar(QStringLiteral("settingButton"), QStringLiteral("确定"));
    connect(settingButton_, &Button::clicked, this, &QZForgotPasswordController::clickSettingButton);
    // The bar must stay drawn over the content view, which can move under it when lifted.
    bottomSubmitBackgroundView()->raise();
    viewDidLayoutSubviews();
}

void QZForgotPasswordController::layoutForm(const QRect &)
{
    if (!theContentBackgroundView_)
        return;
    placeContent();
    // Boxes stack from y 20, each moving y on by boxHeight + boxGap. The send button sits at the
    // right end of the second row, and the code box is narrowed by the button width and gap: with
    // w 300, a button of 90 and a gap of 10, it is 200 wide.
    const int w = width() - 2 * AccountForm::sideMargin;
    int y = 20;
    auto place = [&](BoxView *box, int boxWidth) {
        box->setGeometry(AccountForm::sideMargin, y, boxWidth, AccountForm::boxHeight);
        AccountForm::placeIconAndField(box, box->findChild<QLabel *>(), box->findChild<TextField *>());
        y += AccountForm::boxHeight + AccountForm::boxGap;
    };
    place(inputPhoneBackgroundView_, w);
    getVcodeButton_->setGeometry(AccountForm::sideMargin + w - AccountForm::sendButtonWidth, y,
                                 AccountForm::sendButtonWidth, AccountForm::boxHeight);
    place(inputVcodeBackgroundView_, w - AccountForm::sendButtonWidth - AccountForm::sendButtonGap);
    place(inputPasswordBackgroundView_, w);
    place(againInputPasswordBackgroundView_, w);
}

void QZForgotPasswordController::placeContent()
{
    // The form keeps its height while the keyboard is up; the bar rides over it.
    theContentBackgroundView_->setGeometry(0, int(-lift_), width(), std::max(0, int(height() - kSubmitBarHeight)));
}

void QZForgotPasswordController::liftContent(double lift)
{
    // An unchanged lift starts no animation.
    if (lift == lift_)
        return;
    // Only the form moves: the bar is the keyboard's to move.
    Animation::animateChanges(this, kLiftDuration, AnimationCurve::EaseInOut, [this, lift] {
        // lift_ changes inside the animation so the new geometry from placeContent is what gets
        // animated.
        lift_ = lift;
        placeContent();
    });
}

void QZForgotPasswordController::textFieldDidBeginEditing(TextField *field)
{
    // The field with its send-code button, and the box typed in next; the bar rides on the
    // keyboard, over the form.
    QList<const QWidget *> following;
    // The widgets that should come into view with the field; the last password field has none.
    if (field == inputPhoneTextField_)
        following = {inputVcodeBackgroundView_, getVcodeButton_};
    else if (field == inputVcodeTextField_)
        following = {getVcodeButton_, inputPasswordBackgroundView_};
    else if (field == inputPasswordTextField_)
        following = {againInputPasswordBackgroundView_};
    // The current lift is read back from the view's y, and the bar height is taken with the
    // keyboard up; the returned lift is then animated to.
    liftContent(ka_liftShowingField(field, -theContentBackgroundView_->y(), int(liftForField(field->tag())),
                                    int(submitBarHeight(true)), following));
}

void QZForgotPasswordController::textFieldShouldReturn(TextField *field)
{
    TextField *next = nullptr;
    // Return moves through phone, code, new password and repeat; on the repeat field it closes the
    // keyboard.
    if (field == inputPhoneTextField_)
        next = inputVcodeTextField_;
    else if (field == inputVcodeTextField_)
        next = inputPasswordTextField_;
    else if (field == inputPasswordTextField_)
        next = againInputPasswordTextField_;
    if (next)
        next->setFocus(Qt::OtherFocusReason);
    else
        dismissKeyboard();
}

bool QZForgotPasswordController::eventFilter(QObject *watched, QEvent *event)
{
    // A press on the content view itself closes the keyboard and is still passed on to the base
    // filter.
    if (watched == theContentBackgroundView_ && event->type() == QEvent::MouseButtonPress)
        dismissKeyboard();
    return QZAccountFormController::eventFilter(watched, event);
}

void QZForgotPasswordController::dismissKeyboard()
{
    // Fields are null-checked because they are guarded pointers that can be cleared.
    for (TextField *field : {inputPhoneTextField_.data(), inputVcodeTextField_.data(), inputPasswordTextField_.data(),
                             againInputPasswordTextField_.data()})
        if (field)
            View::endEditing(field);
    // Editing has ended, so the form goes back to its unlifted place.
    liftContent(0);
}

void QZForgotPasswordController::clickGetVcodeButton()
{
    dismissKeyboard();
    const QString mobile = inputPhoneTextField_->text();
    if (!Public::checkPhoneNumber(mobile)) {
        Public::showErrorMessage(QStringLiteral("请输入正确的手机号码!"));
        return;
    }
    // The code field is held by a guarded pointer, so the getter gives null once the field is
    // deleted.
    QPointer<TextField> code = inputVcodeTextField_;
    QZSendVcodeRequest::sendVcodeWithCountdown(mobile, countdown_, this, [code] { return code.data(); });
}

void QZForgotPasswordController::clickSettingButton()
{
    dismissKeyboard();
    const QString mobile = inputPhoneTextField_->text();
    const QString vcode = inputVcodeTextField_->text();
    const QString password = inputPasswordTextField_->text();
    const QString again = againInputPasswordTextField_->text();
    const QString error = validationError(mobile, vcode, password, again);
    if (!error.isEmpty()) {
        Public::showErrorMessage(error);
        return;
    }
    // The repeated entry is passed as the new password, with the number and code after it.
    submitSetPassword(again, mobile, vcode);
}

void QZForgotPasswordController::submitSetPassword(const QString &password, const QString &mobile,
                                                   const QString &vcode)
{
    QZAccountRequest::Handlers handlers;
    // On success the text is shown, then the stack pops back to the first login screen found in
    // it, or only one screen when there is none.
    handlers.succeeded = [this](const QVariantMap &) {
        Public::showSuccessMessage(QZLoginPasswordCheck::setSuccessText());
        NavigationController *nav = navigationController();
        if (!nav)
            return;
        // Back to the login screen that opened it.
        for (ViewController *screen : nav->viewControllers())
            if (qobject_cast<QZUserLoginController *>(screen)) {
                nav->popToViewController(screen, true);
                return;
            }
        nav->popViewController(true);
    };
    // Along with the named map, the request gets mobile, code and new password in that order.
    QZAccountRequest::post(QStringLiteral("Tc/forgetPwd"), {mobile, vcode, password},
                           {{QStringLiteral("mobile"), mobile},
                            {QStringLiteral("vcode"), vcode},
                            {QStringLiteral("newpwd"), password}},
                           QStringLiteral("正在设置，请稍候..."), this, std::move(handlers));
}
