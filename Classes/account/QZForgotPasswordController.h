#pragma once

#include "QZBaseBackViewController.h"

// The password-reset screen that the login screen opens. For now it carries only its title and
// the way back; the reset form with its SMS code is added in its place.
class QZForgotPasswordController : public QZBaseBackViewController {
    Q_OBJECT
public:
    QZForgotPasswordController();

protected:
    void initializeAppearance() override;
};
