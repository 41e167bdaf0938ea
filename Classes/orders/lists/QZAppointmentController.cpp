#include "QZAppointmentController.h"

#include "NavigationItem.h"
#include "Public.h"

QZAppointmentController::QZAppointmentController() = default;

void QZAppointmentController::initializeAppearance()
{
    setTitle(QStringLiteral("预约大厅"));
    addMainBackgroundImageView();
    navigationItem()->setLeftBarButtonItem(
        Public::getLeftBarButtonItemWithnormalImage(QStringLiteral("icon_menu"), QStringLiteral("icon_menu"),
                                                    &QZAppointmentController::clickLeftBarButtonItemAction, this));
    auto *right = new BarButtonItem(QStringLiteral("当前订单"), this, [this] { clickRightBarButtonItemAction(); });
    right->customView()->setObjectName(QStringLiteral("currentOrderBarButton"));
    navigationItem()->setRightBarButtonItem(right);
}

void QZAppointmentController::clickLeftBarButtonItemAction()
{
    if (auto *d = delegate_.get())
        d->clickMenuBarButtonItemAction();
}

void QZAppointmentController::clickRightBarButtonItemAction()
{
    if (auto *d = delegate_.get())
        d->clickCurrentOrderBarButtonItemAction();
}
