#pragma once

#include "QZAccountFormController.h"
#include "QZHighlightButton.h"
#include "TextField.h"

#include <QPointer>

class BoxView;
class QZVcodeCountdown;

// Resets a forgotten login password with an SMS code ("Yc/sendMsg", then "Tc/forgetPwd"): the
// phone number, the code with its send button and 60-second resend countdown, the new password
// twice. The login screen pushes it; a success goes back there. On the two small screen classes the
// form lifts while a lower field is edited, so that the field stays above the keyboard.
class QZForgotPasswordController : public QZAccountFormController {
    Q_OBJECT
public:
    QZForgotPasswordController();

    // The first failed check as its error text, or "" when the reset may be sent.
    static QString validationError(const QString &mobile, const QString &vcode, const QString &password,
                                   const QString &again);
    // How far (points) the form lifts while the field of that tag (10 phone, 11 code, 12 and 13 the
    // passwords) is edited, on the current screen.
    static double liftForField(int tag);

    int time() const;
    double contentLift() const { return lift_; }
    QWidget *theContentBackgroundView() const { return theContentBackgroundView_; }
    TextField *inputPhoneTextField() const { return inputPhoneTextField_; }
    TextField *inputVcodeTextField() const { return inputVcodeTextField_; }
    TextField *inputPasswordTextField() const { return inputPasswordTextField_; }
    TextField *againInputPasswordTextField() const { return againInputPasswordTextField_; }
    QZHighlightButton *getVcodeButton() const { return getVcodeButton_; }
    QZHighlightButton *settingButton() const { return settingButton_; }

public slots:
    void clickGetVcodeButton();
    void clickSettingButton();
    void dismissKeyboard() override;

protected:
    void initializeAppearance() override;
    void layoutForm(const QRect &area) override;
    void textFieldDidBeginEditing(TextField *field) override;
    void textFieldShouldReturn(TextField *field) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void submitSetPassword(const QString &password, const QString &mobile, const QString &vcode);
    void liftContent(double lift);
    void placeContent();

    QZVcodeCountdown *countdown_ = nullptr;
    double lift_ = 0;
    QPointer<QWidget> theContentBackgroundView_;
    QPointer<BoxView> inputPhoneBackgroundView_;
    QPointer<TextField> inputPhoneTextField_;
    QPointer<BoxView> inputVcodeBackgroundView_;
    QPointer<TextField> inputVcodeTextField_;
    QPointer<QZHighlightButton> getVcodeButton_;
    QPointer<BoxView> inputPasswordBackgroundView_;
    QPointer<TextField> inputPasswordTextField_;
    QPointer<BoxView> againInputPasswordBackgroundView_;
    QPointer<TextField> againInputPasswordTextField_;
    QPointer<QZHighlightButton> settingButton_;
};
