#pragma once

#include "QZBaseViewController.h"
#include "WeakDelegate.h"

#include <QList>
#include <QPixmap>

class OrderListLoader;
class OrderListTableView;
class OrderRecord;
class RefreshHeader;
class TableViewCell;
class ViewController;

// Told when the driver goes back from the current orders to the hall. Optional.
class QZCurrentOrderControllerDelegate {
public:
    virtual ~QZCurrentOrderControllerDelegate() = default;
    virtual void clickAppointmentBarButtonItemAction() {}
};

// The driver's current orders, page 2 of the root pager, earliest use time first. It loads when it
// is made, when pulled down and on "ShouldRefreshCurrentOrder". A tap opens the order (the trip-end
// screen for one waiting for payment). The first time the list shows its last row, an immediate
// order at its top is opened by itself over the root: the driver is taken back into the trip the
// app was in.
class QZCurrentOrderController : public QZBaseViewController {
    Q_OBJECT
public:
    QZCurrentOrderController();
    ~QZCurrentOrderController() override;

    void setDelegate(QZCurrentOrderControllerDelegate *delegate) { delegate_ = delegate; }
    QZCurrentOrderControllerDelegate *delegate() const { return delegate_.get(); }

    OrderListTableView *tableView() const { return tableView_; }
    RefreshHeader *refreshHeader() const { return header_; }
    const QList<OrderRecord> &currentOrderArray() const;
    bool isFirstTime() const { return isFirstTime_; }

    // Earliest "use_time" first; a time that does not read counts as the earliest.
    static QList<OrderRecord> sortedByUseTime(QList<OrderRecord> orders);

public slots:
    void requestCurrentOrders();
    void clickLeftBarButtonItemAction();

protected:
    void initializeDataSource() override;
    void initializeAppearance() override;
    void viewDidLayoutSubviews() override;

private:
    TableViewCell *cellForOrder(const OrderRecord &order);
    void didSelectOrder(int section);
    void willDisplayOrder(int section);
    // The screen that opens an order of this list: the trip-end screen in state 3, else the order
    // screen; `presented` for the first screen of a presented stack.
    static ViewController *screenForOrder(const OrderRecord &order, bool presented);

    WeakDelegate<QZCurrentOrderControllerDelegate> delegate_;
    OrderListTableView *tableView_ = nullptr;
    RefreshHeader *header_ = nullptr;
    OrderListLoader *loader_ = nullptr;
    QList<QPixmap> annimationArray_;
    bool isFirstTime_ = true;
};
