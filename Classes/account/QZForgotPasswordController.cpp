/*
 * Password-reset screen that so far sets only its title on top of the base back-navigation screen.
 */
#include "QZForgotPasswordController.h"

QZForgotPasswordController::QZForgotPasswordController() = default;

void QZForgotPasswordController::initializeAppearance()
{
    QZBaseBackViewController::initializeAppearance();
    setTitle(QStringLiteral("忘记密码"));
}
