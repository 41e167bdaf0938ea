/*
 * Lists the driver's past orders page by page. min_id_ starts at kFirstPageCursor, each request
 * sends it as min_id, and takePage moves it to the last id received. The refresh header resets the
 * cursor and reloads; the footer asks again with the current cursor, and any answer ends both
 * indicators. Rows come from cellForOrder. A selection opens the trip-end screen or the order
 * screen, depending on the order's state.
 */
#include "OrderHistoryViewController.h"

#include "Images.h"
#include "LookValues.h"
#include "NavigationController.h"
#include "OrderHistoryTableViewCell.h"
#include "OrderListLoader.h"
#include "OrderListTableView.h"
#include "OrderScreenOpening.h"
#include "Public.h"
#include "QZUserInformationTool.h"
#include "RefreshControl.h"

#include <QLabel>

OrderHistoryViewController::OrderHistoryViewController() { setObjectName(QStringLiteral("orderHistoryController")); }

const QList<OrderRecord> &OrderHistoryViewController::itemArray() const
{
    // The static empty list keeps the returned reference valid before the table exists.
    static const QList<OrderRecord> none;
    return tableView_ ? tableView_->orders() : none;
}

void OrderHistoryViewController::initializeDataSource()
{
    // The voice animation frames are loaded once here and handed to every cell.
    annimationArray_ = OrderRowCell::voiceAnimationFrames();
    min_id_ = kFirstPageCursor;
    tableView_ = new OrderListTableView(this);
    tableView_->setCellMaker([this](const OrderRecord &order, int) { return cellForOrder(order); });
    tableView_->setDidSelectOrder([this](int section) { didSelectOrder(section); });
    loader_ = new OrderListLoader(QStringLiteral("Order/getHistoryOrderByTcer"), this);
}

void OrderHistoryViewController::initializeAppearance()
{
    QZBaseBackViewController::initializeAppearance();
    setTitle(QStringLiteral("历史订单"));
    // initializeAppearance uses tableView_, which initializeDataSource creates.
    tableView_->setContentInset(QMarginsF(0, 0, 0, Look::tableBottomInset));
    tableView_->show();
    header_ = new RefreshHeader(tableView_, this, [this] {
        min_id_ = kFirstPageCursor;
        requestOrderHistory();
    });
    footer_ = new RefreshFooter(tableView_, this, [this] { requestOrderHistory(); });
    header_->beginRefreshing();
}

void OrderHistoryViewController::viewDidLayoutSubviews()
{
    if (tableView_)
        tableView_->setGeometry(rect());
}

void OrderHistoryViewController::requestOrderHistory()
{
    // The cursor is captured by value, so each reply knows which cursor its request carried.
    const quint64 cursor = min_id_;
    const bool firstPage = cursor == kFirstPageCursor;
    // A footer pull made while a load is running is dropped. A first-page request still goes
    // ahead.
    if (!firstPage && loader_->isLoading()) {
        // A page is already on its way; the driver can pull again once it is shown.
        footer_->endRefreshing();
        return;
    }
    // Starting over drops the older page that may still be on its way.
    if (firstPage && footer_->isRefreshing())
        footer_->endRefreshing();
    QPointer<OrderHistoryViewController> self(this);
    loader_->loadReplacing(
        [cursor] {
            const auto *driver = QZUserInformationTool::shareQZUserInformationTool().currentUserInfo();
            const QString userId = driver ? driver->user_id : QString();
            const QString minId = QString::number(cursor);
            const QString sign = Public::getSign({userId, minId});
            return QVariantMap{{QStringLiteral("tcer_id"), userId},
                               {QStringLiteral("min_id"), minId},
                               {QStringLiteral("sign"), sign},
                               {QStringLiteral("timestamp"), Public::getTimestamp()}};
        },
        [self, cursor](OrderListLoader::Outcome outcome, const QList<OrderRecord> &orders) {
            if (!self)
                return;
            // Both indicators end on any outcome; only a list outcome changes the rows.
            self->header_->endRefreshing();
            self->footer_->endRefreshing();
            if (outcome == OrderListLoader::Outcome::List)
                self->takePage(cursor, orders);
        });
}

void OrderHistoryViewController::takePage(quint64 cursor, const QList<OrderRecord> &page)
{
    // The page answers the cursor its request carried, whatever the cursor is now.
    QList<OrderRecord> items = cursor == kFirstPageCursor ? QList<OrderRecord>() : tableView_->orders();
    items.append(page);
    // For a page with ids 530, 512 and 498, min_id_ becomes 498. An empty page or a last id of 0
    // or less sets it to 0, which the next footer pull then sends.
    const qint64 last = page.isEmpty() ? 0 : page.last().integerValue(QStringLiteral("id"));
    min_id_ = last > 0 ? quint64(last) : 0;
    tableView_->setOrders(items);
}

TableViewCell *OrderHistoryViewController::cellForOrder(const OrderRecord &order)
{
    auto *cell = tableView_->dequeueReusableCell<OrderHistoryTableViewCell>(QStringLiteral("OrderHistoryTableViewCell"));
    cell->showAddressesVoiceAndFee(order, annimationArray_, Look::grey(153));
    cell->showOrderType(order.orderType(OrderRecord::Appointment) == OrderRecord::Immediate);
    // The passenger's rating of the driver, or "待评价" while there is none.
    const bool rated = order.intValue(QStringLiteral("tcer_score")) != 0;
    cell->waitingEvaluateLabel()->setVisible(!rated);
    // The text is reset on every call, because a reused cell may still read "已取消" from a cancelled
    // order.
    cell->waitingEvaluateLabel()->setText(QStringLiteral("待评价"));
    cell->starImageView()->setVisible(rated);
    cell->averageStarNumLabel()->setText(rated ? order.text(QStringLiteral("tcer_score")) : QString());
    const int state = order.state();
    if (OrderRecord::isCancelledState(state)) {
        cell->showStamp(QStringLiteral("order_cancel"));
        cell->waitingEvaluateLabel()->setText(QStringLiteral("已取消"));
    } else if (state == OrderRecord::Finished || state == OrderRecord::RatedByPassenger) {
        cell->showStamp(QStringLiteral("order_complete"));
    } else {
        cell->showStamp(QString());
    }
    cell->showUseTime(QStringLiteral("用车时间 %1").arg(order.useTimeShort()));
    return cell;
}

void OrderHistoryViewController::didSelectOrder(int section)
{
    const OrderRecord &order = itemArray().at(section);
    // Orders in state 100 or 101 open the trip-end screen. Any other state opens the order screen,
    // with this controller as its delegate.
    if (order.state() == 100 || order.state() == 101)
        OrderScreenOpening::push(this, OrderScreenOpening::tripEndScreen(order, false));
    else
        OrderScreenOpening::push(this, OrderScreenOpening::orderScreen(order, false, this));
}

void OrderHistoryViewController::grabOrderDetailController(QZGrabOrderDetailController *controller, bool refreshData)
{
    Q_UNUSED(controller);
    Q_UNUSED(refreshData);
    // Any report from the order screen, whatever its arguments, restarts the list from the top
    // through the header.
    header_->beginRefreshing();
}
