/*
 * Runs the current-orders page: an OrderListTableView with pull-down refresh, loaded from
 * "Order/getCurrentOrderByTcer" at setup, on pull and on kShouldRefreshCurrentOrder. A List reply
 * is sorted by use time before it becomes the rows, so section indexes follow that order. A tap
 * opens the trip-end screen for state 3 and the order screen otherwise. The first time the last
 * row comes into view, an immediate first order is presented over the root.
 */
#include "QZCurrentOrderController.h"

#include "AppointmentOrderCell.h"
#include "DateHelpers.h"
#include "NavigationController.h"
#include "NavigationItem.h"
#include "NotificationCenter.h"
#include "OrderListLoader.h"
#include "OrderListTableView.h"
#include "OrderScreenOpening.h"
#include "PhoneWindow.h"
#include "Public.h"
#include "QZBaseNavigationController.h"
#include "QZRootController.h"
#include "QZUserInformationTool.h"
#include "RefreshControl.h"
#include "ServerMessageDispatch.h"

#include <QLabel>
#include <algorithm>

QZCurrentOrderController::QZCurrentOrderController() { setObjectName(QStringLiteral("currentOrderController")); }

// The refresh observer added in initializeDataSource captures `this`, so it is removed here.
QZCurrentOrderController::~QZCurrentOrderController() { NotificationCenter::defaultCenter().removeObserver(this); }

const QList<OrderRecord> &QZCurrentOrderController::currentOrderArray() const
{
    // Before the table exists, a shared empty list is returned.
    static const QList<OrderRecord> none;
    return tableView_ ? tableView_->orders() : none;
}

QList<OrderRecord> QZCurrentOrderController::sortedByUseTime(QList<OrderRecord> orders)
{
    auto key = [](const OrderRecord &order) {
        const QDateTime time = DateHelpers::dateByString(order.text(QStringLiteral("use_time")));
        // An unparsable use_time gets the smallest key, so such orders come first. stable_sort
        // keeps the server's order among equal keys. For example, use times 10:00, unparsable and
        // 09:00 sort to unparsable, 09:00, 10:00.
        return time.isValid() ? time.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
    };
    std::stable_sort(orders.begin(), orders.end(),
                     [&key](const OrderRecord &a, const OrderRecord &b) { return key(a) < key(b); });
    return orders;
}

void QZCurrentOrderController::initializeDataSource()
{
    // This arms the single automatic open in willDisplayOrder, once per setup of the data source.
    isFirstTime_ = true;
    annimationArray_ = OrderRowCell::voiceAnimationFrames();
    tableView_ = new OrderListTableView(this);
    tableView_->setContentInset(QMarginsF(0, 0, 0, QZRootController::kDockHeight));
    tableView_->setCellMaker([this](const OrderRecord &order, int) { return cellForOrder(order); });
    tableView_->setDidSelectOrder([this](int section) { didSelectOrder(section); });
    tableView_->setWillDisplayOrder([this](int section) { willDisplayOrder(section); });
    tableView_->show();
    header_ = new RefreshHeader(tableView_, this, [this] { requestCurrentOrders(); });
    loader_ = new OrderListLoader(QStringLiteral("Order/getCurrentOrderByTcer"), this);
    NotificationCenter::defaultCenter().addObserver(
        this, QLatin1String(ServerMessageDispatch::kShouldRefreshCurrentOrder), nullptr,
        [this](const Notification &) { requestCurrentOrders(); });
    // Unlike the hall, the first load goes out without checking for a driver.
    requestCurrentOrders();
}

void QZCurrentOrderController::initializeAppearance()
{
    // The photo background instead of the base grey.
    setTitle(QStringLiteral("当前订单"));
    addMainBackgroundImageView();
    auto *left = new BarButtonItem(QStringLiteral("预约大厅"), this, [this] { clickLeftBarButtonItemAction(); });
    left->customView()->setObjectName(QStringLiteral("appointmentBarButton"));
    navigationItem()->setLeftBarButtonItem(left);
}

void QZCurrentOrderController::viewDidLayoutSubviews()
{
    if (tableView_)
        tableView_->setGeometry(rect());
}

void QZCurrentOrderController::requestCurrentOrders()
{
    QPointer<QZCurrentOrderController> self(this);
    loader_->load(
        [] {
            // This is built as each request goes out. With no driver, the user id is empty and the
            // sign covers only that empty id.
            const auto *driver = QZUserInformationTool::shareQZUserInformationTool().currentUserInfo();
            const QString userId = driver ? driver->user_id : QString();
            const QString sign = Public::getSign({userId});
            return QVariantMap{{QStringLiteral("tcer_id"), userId},
                               {QStringLiteral("timestamp"), Public::getTimestamp()},
                               {QStringLiteral("sign"), sign}};
        },
        [self](OrderListLoader::Outcome outcome, const QList<OrderRecord> &orders) {
            if (!self)
                return;
            // Refreshing ends on every outcome. Only a JSON array replaces the rows.
            self->header_->endRefreshing();
            if (outcome != OrderListLoader::Outcome::List)
                return;
            // The table holds the sorted list, so currentOrderArray().at(section) is the order
            // shown in that section.
            self->tableView_->setOrders(sortedByUseTime(orders));
        });
}

TableViewCell *QZCurrentOrderController::cellForOrder(const OrderRecord &order)
{
    auto *cell = tableView_->dequeueReusableCell<AppointmentOrderCell>(QStringLiteral("AppointmentOrderCell"));
    // Unlike the hall, this page shows the waiting-pay label.
    cell->waitingPayLabel()->show();
    cell->showOrderType(order.orderType(OrderRecord::Appointment) == OrderRecord::Immediate);
    cell->useTaxiTimeLabel()->setText(order.useTimeShort());
    cell->showAddressesVoiceAndFee(order, annimationArray_, Qt::white, OrderRowCell::kVoiceBackground);
    return cell;
}

ViewController *QZCurrentOrderController::screenForOrder(const OrderRecord &order, bool presented)
{
    // An order in state 3 opens the trip-end screen, and any other state opens the order screen.
    // `presented` is false for taps and true for the automatic open.
    if (order.state() == 3)
        return OrderScreenOpening::tripEndScreen(order, presented);
    return OrderScreenOpening::orderScreen(order, presented);
}

void QZCurrentOrderController::didSelectOrder(int section)
{
    OrderScreenOpening::push(this, screenForOrder(currentOrderArray().at(section), false));
}

void QZCurrentOrderController::willDisplayOrder(int section)
{
    // Only the last section triggers this, and only while armed. With three orders, section 2
    // coming into view runs the rest once. An empty list never calls this hook.
    if (!isFirstTime_ || section != currentOrderArray().size() - 1)
        return;
    // The flag is cleared before the checks below, so the automatic open is tried at most once per
    // setup even when it is skipped.
    isFirstTime_ = false;
    // After sorting, this is the order with the earliest use time, or one with an unparsable time.
    const OrderRecord first = currentOrderArray().first();
    if (first.orderType(OrderRecord::Appointment) != OrderRecord::Immediate)
        return;
    PhoneWindow *window = PhoneWindow::keyWindow();
    ViewController *root = window ? window->rootViewController() : nullptr;
    // A screen the root already presents (an order screen, a new-order pop-up) stays: a second
    // order screen must not open over it.
    if (!root || root->presentedViewController())
        return;
    // The screen is made as presented, so it closes the new stack when it leaves.
    root->presentViewController(new QZBaseNavigationController(screenForOrder(first, true)), true);
}

void QZCurrentOrderController::clickLeftBarButtonItemAction()
{
    // With no delegate set, the tap does nothing.
    if (auto *d = delegate_.get())
        d->clickAppointmentBarButtonItemAction();
}
