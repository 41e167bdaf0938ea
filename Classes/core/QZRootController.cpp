/*
 * A root screen that titles itself and, when the base appearance runs, adds that title as a
 * centred label in a vertical layout.
 */
#include "QZRootController.h"

#include "LookValues.h"

#include <QLabel>
#include <QVBoxLayout>

QZRootController::QZRootController() { setTitle(QStringLiteral("鸥迅司机")); }

void QZRootController::initializeAppearance()
{
    // The base call comes first, so the label sits on the shared background.
    QZBaseViewController::initializeAppearance();
    titleLabel_ = new QLabel(title(), this);
    titleLabel_->setObjectName(QStringLiteral("rootTitle"));
    titleLabel_->setAlignment(Qt::AlignCenter);
    titleLabel_->setFont(Look::navigationBarTitleFont());
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(titleLabel_);
}
