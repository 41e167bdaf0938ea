#pragma once

#include "QZBaseViewController.h"
#include "WeakDelegate.h"

#include <QList>
#include <QPixmap>
#include <QPointer>

class OrderListLoader;
class OrderListTableView;
class OrderRecord;
class RefreshHeader;
class TableViewCell;

// Told when the driver asks the hall to make way for a neighbouring page. Both optional.
class QZAppointmentControllerDelegate {
public:
    virtual ~QZAppointmentControllerDelegate() = default;
    virtual void clickMenuBarButtonItemAction() {}
    virtual void clickCurrentOrderBarButtonItemAction() {}
};

// The appointment-order hall, page 1 of the root pager: the appointment orders of the driver's city
// that nobody has taken, as the business API lists them for the driver's position. It loads when it
// is made, when pulled down, and whenever an appointment order appears, is withdrawn or is taken.
// A tap opens the order screen, from which the driver can take the order.
class QZAppointmentController : public QZBaseViewController {
    Q_OBJECT
public:
    // The hall's request carries the position in hundred-thousandths of a degree (a grab sends
    // millionths).
    static constexpr double kHallCoordinateScale = 100000.0;

    QZAppointmentController();
    ~QZAppointmentController() override;

    void setDelegate(QZAppointmentControllerDelegate *delegate) { delegate_ = delegate; }
    QZAppointmentControllerDelegate *delegate() const { return delegate_.get(); }

    OrderListTableView *tableView() const { return tableView_; }
    RefreshHeader *refreshHeader() const { return header_; }
    const QList<OrderRecord> &appointmentOrderArray() const;

    // The position texts of the request: degrees x 100,000 with six decimals.
    static QString hallCoordinateText(double degrees);

public slots:
    void requestAppointmentOrders();
    void receivedAddNewOrderNotification();
    void receivedDeleteNewOrderNotification();
    void clickLeftBarButtonItemAction();
    void clickRightBarButtonItemAction();

protected:
    void viewDidLoad() override;
    void initializeDataSource() override;
    void initializeAppearance() override;
    void viewDidLayoutSubviews() override;

private:
    TableViewCell *cellForOrder(const OrderRecord &order);
    void didSelectOrder(int section);

    WeakDelegate<QZAppointmentControllerDelegate> delegate_;
    OrderListTableView *tableView_ = nullptr;
    RefreshHeader *header_ = nullptr;
    OrderListLoader *loader_ = nullptr;
    QList<QPixmap> annimationArray_;
    QList<OrderRecord> appointmentOrderArrayInRequest_;
};
