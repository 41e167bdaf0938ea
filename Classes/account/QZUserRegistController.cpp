#include "QZUserRegistController.h"

QZUserRegistController::QZUserRegistController() = default;

void QZUserRegistController::initializeAppearance()
{
    QZBaseBackViewController::initializeAppearance();
    setTitle(QStringLiteral("注册"));
}
