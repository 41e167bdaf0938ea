/*
 * Runs the login screen: a phone field, then either a password box or a code box with a send-code
 * button in the same place, switched by isPasswordLogin_. The send-code button runs through a
 * QZVcodeCountdown that keeps the phone field locked while it counts. Login checks the phone
 * number, then posts "Tc/login" or "Tc/validate2". Static handlers store the reply and remember
 * the mobile number; the screen-bound handlers show success and replace the window's root after a
 * short delay. A code login whose reply does not show a registered driver opens registration
 * instead.
 */
#include "QZUserLoginController.h"

#include "BoxView.h"
#include "Button.h"
#include "Clock.h"
#include "Images.h"
#include "Label.h"
#include "LookValues.h"
#include "NavigationController.h"
#include "NavigationItem.h"
#include "PhoneWindow.h"
#include "Public.h"
#include "QZAccountFormLook.h"
#include "QZAccountRequest.h"
#include "QZForgotPasswordController.h"
#include "QZHighlightButton.h"
#include "QZRootController.h"
#include "QZSendVcodeRequest.h"
#include "QZUserInformationTool.h"
#include "QZUserRegistController.h"
#include "QZVcodeCountdown.h"
#include "StatusOverlay.h"
#include "TextField.h"
#include "Touch.h"
#include "UserDefaults.h"
#include "ValueText.h"
#include "ViewHelpers.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>

namespace {
constexpr int kMargin = 20;
constexpr int kBoxHeight = 44;
constexpr int kGap = 15;
constexpr int kVcodeButtonWidth = 100;

QString loadingTitle() { return QStringLiteral("正在登录，请稍候..."); }
QString badPhoneText() { return QStringLiteral("请输入正确的电话号码!"); }
} // namespace

QZUserLoginController::QZUserLoginController() = default;

// Until initializeAppearance has created the countdown, this reports kSeconds.
int QZUserLoginController::time() const { return countdown_ ? countdown_->time() : QZVcodeCountdown::kSeconds; }

TextField *QZUserLoginController::makeField(QWidget *box, const QString &icon, const QString &objectName,
                                            const QString &placeholder)
{
    const AccountForm::IconField made = AccountForm::addIconAndField(box, icon, objectName, placeholder);
    // The icon is centred vertically: (44 - iconSize) / 2 from the top.
    made.icon->setGeometry(AccountForm::iconLeft, (kBoxHeight - AccountForm::iconSize) / 2, AccountForm::iconSize,
                           AccountForm::iconSize);
    // Return closes the keyboard instead of moving to the next field.
    connect(made.field, &QLineEdit::returnPressed, this, &QZUserLoginController::dismissKeyboard);
    return made.field;
}

void QZUserLoginController::initializeAppearance()
{
    QZBaseViewController::initializeAppearance();
    setTitle(QStringLiteral("登录"));
    // Keyboard observing routes shows and hides to ka_keyboardShowOrHideAnimationWithHeight.
    setObservesKeyboardWhileShown(true);
    navigationItem()->setRightBarButtonItem(new BarButtonItem(
        QStringLiteral("注册"), this, [this] { clickRegistRightBarButtonAction(); }));

    inputPhoneBackgroundView_ = new BoxView(this);
    inputPhoneBackgroundView_->setObjectName(QStringLiteral("inputPhoneBackgroundView"));
    inputPhoneTextField_ = makeField(inputPhoneBackgroundView_, QStringLiteral("login_tell"),
                                     QStringLiteral("inputPhoneTextField"), QStringLiteral("请输入手机号码"));
    inputPhoneTextField_->setKeyboardType(KeyboardType::NumberPad);

    inputPasswordBackgroundView_ = new BoxView(this);
    inputPasswordBackgroundView_->setObjectName(QStringLiteral("inputPasswordBackgroundView"));
    inputPasswordTextField_ = makeField(inputPasswordBackgroundView_, QStringLiteral("login_lock"),
                                        QStringLiteral("inputPasswordTextField"), QStringLiteral("请输入密码"));
    inputPasswordTextField_->setKeyboardType(KeyboardType::ASCIICapable);
    inputPasswordTextField_->setSecureTextEntry(true);

    // A plain container holds the code box and the send button, so one setVisible or lift moves
    // both.
    inputVcodeFirstBackgroundView_ = new QWidget(this);
    inputVcodeFirstBackgroundView_->setObjectName(QStringLiteral("inputVcodeFirstBackgroundView"));
    inputVcodeBackgroundView_ = new BoxView(inputVcodeFirstBackgroundView_);
    inputVcodeBackgroundView_->setObjectName(QStringLiteral("inputVcodeBackgroundView"));
    inputVcodeTextField_ = makeField(inputVcodeBackgroundView_, QStringLiteral("login_vcode"),
                                     QStringLiteral("inputVcodeTextField"), QStringLiteral("请输入验证码"));
    inputVcodeTextField_->setKeyboardType(KeyboardType::NumberPad);
    getVcodeButton_ = new QZHighlightButton(inputVcodeFirstBackgroundView_);
    getVcodeButton_->setObjectName(QStringLiteral("getVcodeButton"));
    getVcodeButton_->setTitle(QZVcodeCountdown::loginIdleTitle());
    getVcodeButton_->setFont(Look::font(14));
    getVcodeButton_->setTitleColor(Look::buttonTitleColor());
    getVcodeButton_->setTitleColor(Look::buttonTitleColor(), Button::Disabled);
    getVcodeButton_->setBackgroundColor(Look::accentOrange());
    connect(getVcodeButton_, &Button::clicked, this, &QZUserLoginController::clickGetVcodeButton);

    loginButton_ = new QZHighlightButton(this);
    loginButton_->setObjectName(QStringLiteral("loginButton"));
    loginButton_->setTitle(QStringLiteral("登录"));
    loginButton_->setBackgroundColor(Look::accentOrange());
    connect(loginButton_, &Button::clicked, this, &QZUserLoginController::clickLoginButton);

    changeLoginWayButton_ = new Button(this);
    changeLoginWayButton_->setObjectName(QStringLiteral("changeLoginWayButton"));
    changeLoginWayButton_->setTitle(QStringLiteral("手机验证码登录"));
    changeLoginWayButton_->setFont(Look::font(14));
    changeLoginWayButton_->setTitleColor(Look::textGrey());
    changeLoginWayButton_->setContentHorizontalAlignment(Button::ContentAlignment::Left);
    connect(changeLoginWayButton_, &Button::clicked, this, &QZUserLoginController::clickChangeLoginWayButton);

    forgotpasswordView_ = new Label(QStringLiteral("忘记密码？"), this);
    forgotpasswordView_->setObjectName(QStringLiteral("forgotpasswordView"));
    forgotpasswordView_->setFont(Look::font(14));
    forgotpasswordView_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QPalette palette = forgotpasswordView_->palette();
    palette.setColor(QPalette::WindowText, Look::textGrey());
    forgotpasswordView_->setPalette(palette);
    // The event filter makes the label act as a tap target.
    forgotpasswordView_->installEventFilter(this);

    // storeLogin writes this key, so the last logged-in number is filled in.
    const QString remembered = UserDefaults::standard().string(rememberedMobileKey());
    if (!Public::checkEmptyWithString(remembered))
        inputPhoneTextField_->setText(remembered);

    // configShowView dereferences the boxes and buttons, so it must follow their creation.
    configShowView();
    isPasswordLogin_ = true;
    showLoginWay();

    // The countdown is parented to this screen and drives the send-code button.
    countdown_ = new QZVcodeCountdown(QZVcodeCountdown::loginCountingFormat(), QZVcodeCountdown::loginIdleTitle(),
                                      this);
    countdown_->setButton(getVcodeButton_);
    // Locking the phone field keeps the number from changing while a code counts down.
    countdown_->setLockedWidgets({inputPhoneTextField_});
    viewDidLayoutSubviews();
}

void QZUserLoginController::configShowView()
{
    for (BoxView *box : {inputPhoneBackgroundView_.data(), inputPasswordBackgroundView_.data(),
                         inputVcodeBackgroundView_.data()}) {
        box->setFillColor(Qt::white);
        box->setBorder(1, Look::grey(218));
    }
    // Corner radius 3 with clipping, and the pressed and disabled looks of the app's buttons.
    getVcodeButton_->configureBasicattributes();
    loginButton_->configureBasicattributes();
}

void QZUserLoginController::viewDidLayoutSubviews()
{
    // Layout can be asked for before initializeAppearance has built the views.
    if (!inputPhoneBackgroundView_)
        return;
    // On a 375 px wide screen the rows are 335 wide. The phone box sits at y 30, the password or
    // code row at 89, the login button at 163 and the link row at 219.
    const int width = this->width() - 2 * kMargin;
    int y = 30;
    auto placeField = [](QWidget *box, TextField *field) {
        // The field starts 40 px in, after the icon, and leaves 8 px on the right: a 335 box gives
        // a 287 field.
        field->setGeometry(40, 0, box->width() - 48, kBoxHeight);
    };
    inputPhoneBackgroundView_->setGeometry(kMargin, y, width, kBoxHeight);
    placeField(inputPhoneBackgroundView_, inputPhoneTextField_);
    y += kBoxHeight + kGap;
    inputPasswordBackgroundView_->setGeometry(kMargin, y, width, kBoxHeight);
    placeField(inputPasswordBackgroundView_, inputPasswordTextField_);
    // The code row takes the password row's place; showLoginWay shows only one of them.
    inputVcodeFirstBackgroundView_->setGeometry(kMargin, y, width, kBoxHeight);
    // For width 335 the code box is 225 wide and the 100-wide button starts at x 235, 10 px after
    // it.
    inputVcodeBackgroundView_->setGeometry(0, 0, width - kVcodeButtonWidth - 10, kBoxHeight);
    placeField(inputVcodeBackgroundView_, inputVcodeTextField_);
    getVcodeButton_->setGeometry(width - kVcodeButtonWidth, 0, kVcodeButtonWidth, kBoxHeight);
    y += kBoxHeight + 30;
    loginButton_->setGeometry(kMargin, y, width, kBoxHeight);
    y += kBoxHeight + 12;
    changeLoginWayButton_->setGeometry(kMargin, y, width / 2, 30);
    // The link row splits the width in two, and the right half takes the extra pixel of an odd
    // width.
    forgotpasswordView_->setGeometry(kMargin + width / 2, y, width - width / 2, 30);
}

void QZUserLoginController::ka_keyboardShowOrHideAnimationWithHeight(double height, double duration, AnimationCurve)
{
    // The focused field decides which widgets must stay above the keyboard; focus outside a
    // TextField gives null.
    auto *field = qobject_cast<TextField *>(QApplication::focusWidget());
    QList<const QWidget *> following;
    if (field == inputPhoneTextField_)
        following.append(isPasswordLogin_ ? inputPasswordBackgroundView_.data() : inputVcodeFirstBackgroundView_.data());
    else if (field == inputVcodeTextField_)
        following.append(inputVcodeFirstBackgroundView_);  // with its send-code button
    following.append(loginButton_);
    following.append(changeLoginWayButton_);
    ka_liftScreenShowingField(height, duration, field, following);
}

void QZUserLoginController::showLoginWay()
{
    inputPasswordBackgroundView_->setVisible(isPasswordLogin_);
    inputVcodeFirstBackgroundView_->setVisible(!isPasswordLogin_);
    // "Forgot password" is shown only in password mode.
    forgotpasswordView_->setVisible(isPasswordLogin_);
}

void QZUserLoginController::clickChangeLoginWayButton()
{
    isPasswordLogin_ = !isPasswordLogin_;
    // The button title names the other mode, the one a tap switches to.
    changeLoginWayButton_->setTitle(isPasswordLogin_ ? QStringLiteral("手机验证码登录") : QStringLiteral("密码登录"));
    showLoginWay();
}

void QZUserLoginController::dismissKeyboard()
{
    // The fields are QPointers, so each one is checked before editing is ended.
    for (TextField *field : {inputPhoneTextField_.data(), inputVcodeTextField_.data(),
                             inputPasswordTextField_.data()})
        if (field)
            View::endEditing(field);
}

void QZUserLoginController::mousePressEvent(QMouseEvent *event)
{
    QZBaseViewController::mousePressEvent(event);
    // A press on the background also closes the keyboard.
    dismissKeyboard();
}

bool QZUserLoginController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == forgotpasswordView_ && event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // A release on the label is always consumed, but it counts as a tap only when it ends
        // inside the label.
        if (Touch::endsTapInside(forgotpasswordView_, mouse))
            clickForgotPassword();
        return true;
    }
    return QZBaseViewController::eventFilter(watched, event);
}

void QZUserLoginController::clickLoginButton()
{
    dismissKeyboard();
    const QString mobile = inputPhoneTextField_->text();
    // Both modes check the phone number before anything else.
    if (!Public::checkPhoneNumber(mobile)) {
        Public::showErrorMessage(badPhoneText());
        return;
    }
    if (isPasswordLogin_) {
        const QString password = inputPasswordTextField_->text();
        if (Public::checkEmptyWithString(password))
            Public::showErrorMessage(QStringLiteral("请输入密码！"));
        else
            passwordLoginWithMobile(mobile, password);
    } else {
        const QString vcode = inputVcodeTextField_->text();
        if (Public::checkEmptyWithString(vcode))
            Public::showErrorMessage(QStringLiteral("请输验证码！"));
        else
            verificationCodeLoginWithMobile(mobile, vcode);
    }
}

void QZUserLoginController::clickGetVcodeButton()
{
    const QString mobile = inputPhoneTextField_->text();
    if (!Public::checkPhoneNumber(mobile)) {
        Public::showErrorMessage(badPhoneText());
        return;
    }
    // The code field goes out as a lookup through a QPointer, so a destroyed field reads as null.
    QPointer<TextField> field = inputVcodeTextField_;
    QZSendVcodeRequest::sendVcodeWithCountdown(mobile, countdown_, this, [field] { return field.data(); });
}

void QZUserLoginController::passwordLoginWithMobile(const QString &mobile, const QString &password)
{
    const QString deviceId = Public::getCurrentDeviceUUID();
    QZAccountRequest::Handlers handlers;
    // A reply that is no JSON object logs nobody in.
    handlers.succeededEvenIfGone = [](const QVariantMap &reply) { storeLogin(reply); };
    handlers.succeeded = [this](const QVariantMap &) { loginSucceeded(); };
    // The same values go both as an ordered list and as named parameters.
    QZAccountRequest::post(QStringLiteral("Tc/login"), {mobile, password, deviceId},
                           {{QStringLiteral("mobile"), mobile},
                            {QStringLiteral("pwd"), password},
                            {QStringLiteral("device_id"), deviceId}},
                           loadingTitle(), this, std::move(handlers));
}

void QZUserLoginController::verificationCodeLoginWithMobile(const QString &mobile, const QString &vcode)
{
    const QString deviceType = QStringLiteral("10");
    const QString deviceId = Public::getCurrentDeviceUUID();
    const QString popCode;
    QString cityId = QStringLiteral("131");
    // A non-empty city id from the stored driver replaces the fixed default.
    if (const QZUserInformationModel *user = QZUserInformationTool::shareQZUserInformationTool().currentUserInfo())
        if (!Public::checkEmptyWithString(user->city_id))
            cityId = user->city_id;
    QZAccountRequest::Handlers handlers;
    // A reply that cannot be read shows a verification-failure message.
    handlers.unreadable = [] { Public::showErrorMessage(QStringLiteral("亲，您手机号码验证失败了！")); };
    handlers.succeededEvenIfGone = [](const QVariantMap &reply) {
        // Only a reply that shows a registered driver is stored.
        if (isRegisteredReply(reply))
            storeLogin(reply);
    };
    handlers.succeeded = [this](const QVariantMap &reply) {
        // A registered driver is logged in; anyone else is sent to registration.
        if (isRegisteredReply(reply))
            loginSucceeded();
        else
            clickRegistRightBarButtonAction();
    };
    QZAccountRequest::post(QStringLiteral("Tc/validate2"), {mobile, deviceType, deviceId, vcode, popCode},
                           {{QStringLiteral("mobile"), mobile},
                            {QStringLiteral("device_type"), deviceType},
                            {QStringLiteral("device_id"), deviceId},
                            {QStringLiteral("vcode"), vcode},
                            {QStringLiteral("pop_code"), popCode},
                            {QStringLiteral("city_id"), cityId}},
                           loadingTitle(), this, std::move(handlers));
}

bool QZUserLoginController::isRegisteredReply(const QVariantMap &reply)
{
    const QString checked = ValueText::describe(reply, QStringLiteral("checked"));
    const QString id = ValueText::describe(reply, QStringLiteral("id"));
    // A driver counts as registered if "checked" is 1 or the reply has a non-empty id. For
    // example, "checked" "0" with no id gives false, and the registration screen follows.
    if (!Public::checkEmptyWithString(checked) && ValueText::intValue(checked) == 1)
        return true;
    return !Public::checkEmptyWithString(id) && !id.isEmpty();
}

void QZUserLoginController::storeLogin(const QVariantMap &reply)
{
    Public::handingPersonalInformationSource(reply);
    auto &defaults = UserDefaults::standard();
    // The mobile number from the reply fills the phone field on the next visit.
    defaults.setValue(rememberedMobileKey(), ValueText::describe(reply, QStringLiteral("mobile")));
    defaults.synchronize();
}

void QZUserLoginController::loginSucceeded()
{
    // If storing produced no driver record, nothing is shown and the screen stays.
    if (!QZUserInformationTool::shareQZUserInformationTool().currentUserInfo())
        return;
    StatusOverlay::shared().setDefaultMask(StatusOverlay::Mask::Black);
    StatusOverlay::shared().showSuccess(QStringLiteral("登录成功，正在跳转..."));
    // The root is switched a quarter second after the success message appears.
    after(0.25, this, [this] { jumpToRootViewController(); });
}

void QZUserLoginController::jumpToRootViewController()
{
    // The success message stays over the new root for its time: the overlay lies above every
    // screen of the window.
    PhoneWindow *window = phoneWindow() ? phoneWindow() : PhoneWindow::keyWindow();
    if (window)
        window->setRootViewController(new QZRootController());
}

void QZUserLoginController::clickRegistRightBarButtonAction()
{
    // The push needs a navigation controller; without one the tap does nothing.
    if (NavigationController *nav = navigationController())
        nav->pushViewController(new QZUserRegistController(), true);
}

void QZUserLoginController::clickForgotPassword()
{
    if (NavigationController *nav = navigationController())
        nav->pushViewController(new QZForgotPasswordController(), true);
}
