/*
 * Sets up the current orders screen: its title, a full-screen background behind the content, and a
 * left bar button that asks the delegate for the appointment hall. With no delegate, a tap does
 * nothing.
 */
#include "QZCurrentOrderController.h"

#include "Images.h"
#include "NavigationItem.h"
#include "PhoneScreen.h"

#include <QLabel>

QZCurrentOrderController::QZCurrentOrderController() = default;

void QZCurrentOrderController::initializeAppearance()
{
    setTitle(QStringLiteral("当前订单"));
    auto *background = new QLabel(this);
    background->setObjectName(QStringLiteral("mainBackgroundImageView"));
    background->setScaledContents(true);
    background->setPixmap(imageNamed(QStringLiteral("main_background")));
    background->setGeometry(QRect(QPoint(0, 0), PhoneScreen::main().size()));
    // Lowered so it stays behind the other children.
    background->lower();
    auto *left = new BarButtonItem(QStringLiteral("预约大厅"), this, [this] { clickLeftBarButtonItemAction(); });
    left->customView()->setObjectName(QStringLiteral("appointmentBarButton"));
    navigationItem()->setLeftBarButtonItem(left);
}

void QZCurrentOrderController::clickLeftBarButtonItemAction()
{
    if (auto *d = delegate_.get())
        d->clickAppointmentBarButtonItemAction();
}
