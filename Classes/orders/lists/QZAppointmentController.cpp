/*
 * Runs the appointment hall. It builds an OrderListTableView with a pull-down RefreshHeader and an
 * OrderListLoader on "Order/getNoTakeOrderByTcer". requestAppointmentOrders reloads the list at
 * setup when the driver has a city, on pull, and on three server notifications. Parameters are
 * built as each request goes out, from the current position and driver, and only a List outcome
 * replaces the rows. cellForOrder fills AppointmentOrderCells, a tap pushes the order screen, and
 * the bar buttons forward to the delegate when one is set.
 */
#include "QZAppointmentController.h"

#include "AppointmentOrderCell.h"
#include "NavigationController.h"
#include "NavigationItem.h"
#include "NotificationCenter.h"
#include "OrderListLoader.h"
#include "OrderListTableView.h"
#include "OrderScreenOpening.h"
#include "Public.h"
#include "QZRootController.h"
#include "QZUserInformationTool.h"
#include "RefreshControl.h"
#include "ServerMessageDispatch.h"
#include "UserModelInRun.h"

#include <QLabel>

QZAppointmentController::QZAppointmentController() { setObjectName(QStringLiteral("appointmentController")); }

// The observers registered in viewDidLoad capture `this` in their blocks, so they are removed
// before the object goes.
QZAppointmentController::~QZAppointmentController() { NotificationCenter::defaultCenter().removeObserver(this); }

const QList<OrderRecord> &QZAppointmentController::appointmentOrderArray() const
{
    static const QList<OrderRecord> none;
    // Before initializeDataSource has built the table, a shared empty list is returned, so callers
    // still get a valid reference.
    return tableView_ ? tableView_->orders() : none;
}

QString QZAppointmentController::hallCoordinateText(double degrees)
{
    // For example, 116.397 degrees gives "11639700.000000": scaled by 100,000, then printed by
    // "%f" with six decimals.
    return QString::asprintf("%f", degrees * kHallCoordinateScale);
}

void QZAppointmentController::viewDidLoad()
{
    QZBaseViewController::viewDidLoad();
    auto &center = NotificationCenter::defaultCenter();
    // A new appointment order, a withdrawn one and a taken one all just reload the whole list.
    center.addObserver(this, QLatin1String(ServerMessageDispatch::kAddObjInAppointment), nullptr,
                       [this](const Notification &) { receivedAddNewOrderNotification(); });
    center.addObserver(this, QLatin1String(ServerMessageDispatch::kDeleteObjInAppointment), nullptr,
                       [this](const Notification &) { receivedDeleteNewOrderNotification(); });
    center.addObserver(this, QLatin1String(ServerMessageDispatch::kOrderHasBeenSeized), nullptr,
                       [this](const Notification &) { receivedDeleteNewOrderNotification(); });
}

void QZAppointmentController::initializeDataSource()
{
    annimationArray_ = OrderRowCell::voiceAnimationFrames();
    tableView_ = new OrderListTableView(this);
    tableView_->setContentInset(QMarginsF(0, 0, 0, QZRootController::kDockHeight));
    tableView_->setCellMaker([this](const OrderRecord &order, int) { return cellForOrder(order); });
    tableView_->setDidSelectOrder([this](int section) { didSelectOrder(section); });
    tableView_->show();
    header_ = new RefreshHeader(tableView_, this, [this] { requestAppointmentOrders(); });
    loader_ = new OrderListLoader(QStringLiteral("Order/getNoTakeOrderByTcer"), this);
    const auto *driver = QZUserInformationTool::shareQZUserInformationTool().currentUserInfo();
    // The first load waits for a driver with a city id. Otherwise the list first fills on a pull
    // or a notification.
    if (driver && !Public::checkEmptyWithString(driver->city_id))
        requestAppointmentOrders();
}

void QZAppointmentController::initializeAppearance()
{
    // The photo background instead of the base grey.
    setTitle(QStringLiteral("预约大厅"));
    addMainBackgroundImageView();
    navigationItem()->setLeftBarButtonItem(
        Public::getLeftBarButtonItemWithnormalImage(QStringLiteral("icon_menu"), QStringLiteral("icon_menu"),
                                                    &QZAppointmentController::clickLeftBarButtonItemAction, this));
    auto *right = new BarButtonItem(QStringLiteral("当前订单"), this, [this] { clickRightBarButtonItemAction(); });
    right->customView()->setObjectName(QStringLiteral("currentOrderBarButton"));
    navigationItem()->setRightBarButtonItem(right);
}

void QZAppointmentController::viewDidLayoutSubviews()
{
    if (tableView_)
        tableView_->setGeometry(rect());
}

void QZAppointmentController::requestAppointmentOrders()
{
    QPointer<QZAppointmentController> self(this);
    loader_->load(
        [] {
            const auto &run = UserModelInRun::SharedModel();
            const QString lng = hallCoordinateText(run.longitude());
            const QString lat = hallCoordinateText(run.latitude());
            const QString sign = Public::getSign({lng, lat});
            const auto *driver = QZUserInformationTool::shareQZUserInformationTool().currentUserInfo();
            return QVariantMap{{QStringLiteral("lng"), lng},
                               {QStringLiteral("lat"), lat},
                               {QStringLiteral("city_id"), driver ? driver->city_id : QString()},
                               {QStringLiteral("sign"), sign},
                               {QStringLiteral("timestamp"), Public::getTimestamp()}};
        },
        [self](OrderListLoader::Outcome outcome, const QList<OrderRecord> &orders) {
            // The reply can arrive after the controller is gone.
            if (!self)
                return;
            // Refreshing ends on every outcome, failures included, so the pull indicator always
            // stops. A NotAList or Failed outcome keeps the rows already shown.
            self->header_->endRefreshing();
            if (outcome != OrderListLoader::Outcome::List)
                return;
            self->appointmentOrderArrayInRequest_ = orders;
            self->tableView_->setOrders(self->appointmentOrderArrayInRequest_);
        });
}

void QZAppointmentController::receivedAddNewOrderNotification() { requestAppointmentOrders(); }

void QZAppointmentController::receivedDeleteNewOrderNotification() { requestAppointmentOrders(); }

TableViewCell *QZAppointmentController::cellForOrder(const OrderRecord &order)
{
    auto *cell = tableView_->dequeueReusableCell<AppointmentOrderCell>(QStringLiteral("AppointmentOrderCell"));
    // Dequeued cells may carry an earlier state, so every shown part is set on each fill.
    cell->waitingPayLabel()->hide();
    // The hall lists appointment orders: every row reads as one, whatever the record says.
    cell->showOrderType(false);
    cell->useTaxiTimeLabel()->setText(order.useTimeShort());
    // The fee words are white and the voice button uses kVoiceBackground.
    cell->showAddressesVoiceAndFee(order, annimationArray_, Qt::white, OrderRowCell::kVoiceBackground);
    return cell;
}

void QZAppointmentController::didSelectOrder(int section)
{
    // The section is the order's index, because each order is one section, and the table calls
    // back only for in-range sections. The order screen gets no delegate.
    OrderScreenOpening::push(this, OrderScreenOpening::orderScreen(appointmentOrderArray().at(section), false));
}

void QZAppointmentController::clickLeftBarButtonItemAction()
{
    // With no delegate set, the tap does nothing.
    if (auto *d = delegate_.get())
        d->clickMenuBarButtonItemAction();
}

void QZAppointmentController::clickRightBarButtonItemAction()
{
    if (auto *d = delegate_.get())
        d->clickCurrentOrderBarButtonItemAction();
}
