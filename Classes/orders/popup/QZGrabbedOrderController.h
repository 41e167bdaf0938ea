#pragma once

#include "OrderRecord.h"
#include "QZBaseBackViewController.h"

#include <QString>

class QLabel;

// The order the driver has just grabbed from the pop-up, titled "订单详情": loaded by
// "Order/getOrderById" and shown with its state, type, use time and addresses. It opens as the first
// screen of a presented stack, so its back action dismisses that stack.
class QZGrabbedOrderController : public QZBaseBackViewController {
    Q_OBJECT
public:
    explicit QZGrabbedOrderController(const QString &orderId);

    QString orderId() const { return orderId_; }
    // The last order loaded (null until the first reply).
    const OrderRecord &order() const { return order_; }

    void clickBackBtn() override;

protected:
    void initializeDataSource() override;
    void initializeAppearance() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void loadOrder();
    void showOrder();
    void layoutLabels();

    QString orderId_;
    OrderRecord order_;
    QLabel *stateLabel_ = nullptr;
    QLabel *typeLabel_ = nullptr;
    QLabel *startLabel_ = nullptr;
    QLabel *endLabel_ = nullptr;
};
