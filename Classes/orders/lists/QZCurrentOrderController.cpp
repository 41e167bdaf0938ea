#include "QZCurrentOrderController.h"

#include "NavigationItem.h"

QZCurrentOrderController::QZCurrentOrderController() = default;

void QZCurrentOrderController::initializeAppearance()
{
    setTitle(QStringLiteral("当前订单"));
    addMainBackgroundImageView();
    auto *left = new BarButtonItem(QStringLiteral("预约大厅"), this, [this] { clickLeftBarButtonItemAction(); });
    left->customView()->setObjectName(QStringLiteral("appointmentBarButton"));
    navigationItem()->setLeftBarButtonItem(left);
}

void QZCurrentOrderController::clickLeftBarButtonItemAction()
{
    if (auto *d = delegate_.get())
        d->clickAppointmentBarButtonItemAction();
}
