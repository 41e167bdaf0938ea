/*
 * Sets up the appointment hall screen: its title, a full-screen background and two bar buttons
 * whose taps are passed on to the delegate.
 */
#include "QZAppointmentController.h"

#include "Images.h"
#include "NavigationItem.h"
#include "PhoneScreen.h"
#include "Public.h"

#include <QLabel>

QZAppointmentController::QZAppointmentController() = default;

void QZAppointmentController::initializeAppearance()
{
    setTitle(QStringLiteral("预约大厅"));
    auto *background = new QLabel(this);
    background->setObjectName(QStringLiteral("mainBackgroundImageView"));
    background->setScaledContents(true);
    background->setPixmap(imageNamed(QStringLiteral("main_background")));
    background->setGeometry(QRect(QPoint(0, 0), PhoneScreen::main().size()));
    // Lowered below the other children so the background stays behind the screen's content.
    background->lower();
    navigationItem()->setLeftBarButtonItem(
        Public::getLeftBarButtonItemWithnormalImage(QStringLiteral("icon_menu"), QStringLiteral("icon_menu"),
                                                    &QZAppointmentController::clickLeftBarButtonItemAction, this));
    // The item's custom view gets an object name so the button can be found by that name.
    auto *right = new BarButtonItem(QStringLiteral("当前订单"), this, [this] { clickRightBarButtonItemAction(); });
    right->customView()->setObjectName(QStringLiteral("currentOrderBarButton"));
    navigationItem()->setRightBarButtonItem(right);
}

void QZAppointmentController::clickLeftBarButtonItemAction()
{
    // With no delegate set, or one that is already gone, a tap does nothing.
    if (auto *d = delegate_.get())
        d->clickMenuBarButtonItemAction();
}

void QZAppointmentController::clickRightBarButtonItemAction()
{
    if (auto *d = delegate_.get())
        d->clickCurrentOrderBarButtonItemAction();
}
