#pragma once

#include "QZAccountFormController.h"
#include "QZHighlightButton.h"
#include "TextField.h"

#include <QPointer>

class BoxView;
class ScrollView;

// Sets a first login password ("Tc/setPwd") for a driver who has none. The root pager presents it
// in a navigation stack when the token login says so; it leaves by dismissing that stack, after a
// success or by the back item and the edge swipe. The stored driver record stays as it is.
class QZSetLoginPasswordController : public QZAccountFormController {
    Q_OBJECT
public:
    QZSetLoginPasswordController();

    // The first failed check as its error text, or "" when the passwords may be sent.
    static QString validationError(const QString &password, const QString &again);

    TextField *inputPasswordTextField() const { return inputPasswordTextField_; }
    TextField *againInputPasswordTextField() const { return againInputPasswordTextField_; }
    QZHighlightButton *settingButton() const { return settingButton_; }

public slots:
    void clickSettingButton();
    void clickBackBtn() override;
    void dismissKeyboard() override;

protected:
    void initializeAppearance() override;
    void layoutForm(const QRect &area) override;
    void textFieldShouldReturn(TextField *field) override;
    void textFieldDidBeginEditing(TextField *field) override;
    // The form has its smaller height once the keyboard is up: the field is shown again then.
    void ka_keyboardShowOrHideAnimationDidFinishedWithHeight(double height) override;

private:
    // Scrolls the field being typed in into view.
    void showEditedField();
    void submitSetPassword(const QString &password);

    // The form above the bar; it scrolls while the keyboard leaves it too little room.
    QPointer<ScrollView> formView_;
    QPointer<QLabel> promptLabel_;
    QPointer<BoxView> inputPasswordBackgroundView_;
    QPointer<TextField> inputPasswordTextField_;
    QPointer<BoxView> againInputPasswordBackgroundView_;
    QPointer<TextField> againInputPasswordTextField_;
    QPointer<QZHighlightButton> settingButton_;
    // The form's own height, before any room is added for lifting a row out of sight.
    int contentHeight_ = 0;
};
