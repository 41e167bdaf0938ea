#pragma once

#include "QZBaseViewController.h"

#include <QPointer>

class BoxView;
class Button;
class QLabel;
class QZHighlightButton;
class QZVcodeCountdown;
class TextField;

// The way back in: login with the mobile number and either the login password ("Tc/login") or an
// SMS code ("Yc/sendMsg", then "Tc/validate2"). From here the driver registers or resets the
// password. A login stores the driver, remembers the number and makes a new root screen.
class QZUserLoginController : public QZBaseViewController {
    Q_OBJECT
public:
    // The user default with the number of the last successful login.
    static QString rememberedMobileKey() { return QStringLiteral("Login successful record mobile number"); }

    QZUserLoginController();

    bool isPasswordLogin() const { return isPasswordLogin_; }
    int time() const;
    // Whether a "Tc/validate2" success names a registered number: "checked" is 1, or failing that
    // "id" is not empty.
    static bool isRegisteredReply(const QVariantMap &reply);

    // With the keyboard up the screen goes up to show the field typed in and what follows it (the
    // next row, the login button, the mode and password-reset links) as far as they fit.
    void ka_keyboardShowOrHideAnimationWithHeight(double height, double animationDuration,
                                                  AnimationCurve animationCurve) override;

public slots:
    void clickChangeLoginWayButton();
    void clickLoginButton();
    void clickGetVcodeButton();
    void clickRegistRightBarButtonAction();
    void clickForgotPassword();
    void dismissKeyboard();
    void jumpToRootViewController();

protected:
    void initializeAppearance() override;
    void viewDidLayoutSubviews() override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void configShowView();
    void showLoginWay();
    void passwordLoginWithMobile(const QString &mobile, const QString &password);
    void verificationCodeLoginWithMobile(const QString &mobile, const QString &vcode);
    // The login reply's driver record, and the mobile number for the next login.
    static void storeLogin(const QVariantMap &reply);
    // After storeLogin: the success text, then the root screen.
    void loginSucceeded();
    TextField *makeField(QWidget *box, const QString &icon, const QString &objectName, const QString &placeholder);

    bool isPasswordLogin_ = true;
    QZVcodeCountdown *countdown_ = nullptr;

    QPointer<BoxView> inputPhoneBackgroundView_;
    QPointer<TextField> inputPhoneTextField_;
    QPointer<BoxView> inputPasswordBackgroundView_;
    QPointer<TextField> inputPasswordTextField_;
    QPointer<QWidget> inputVcodeFirstBackgroundView_;
    QPointer<BoxView> inputVcodeBackgroundView_;
    QPointer<TextField> inputVcodeTextField_;
    QPointer<QZHighlightButton> getVcodeButton_;
    QPointer<QZHighlightButton> loginButton_;
    QPointer<Button> changeLoginWayButton_;
    QPointer<QLabel> forgotpasswordView_;
};
