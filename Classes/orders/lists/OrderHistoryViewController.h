#pragma once

#include "QZBaseBackViewController.h"
#include "QZGrabOrderDetailController.h"

#include <QList>
#include <QPixmap>

class OrderListLoader;
class OrderListTableView;
class OrderRecord;
class RefreshFooter;
class RefreshHeader;
class TableViewCell;
class ViewController;

// The orders the driver has handled, page by page: each page holds the orders whose ids lie below
// the cursor `min_id`, and the next continues below the last id shown. Pulled down it starts over;
// pulled up at the end it appends the next older page. A finished order opens its trip-end view,
// any other the order screen, which can ask the history to start over.
class OrderHistoryViewController : public QZBaseBackViewController, public QZGrabOrderDetailControllerDelegate {
    Q_OBJECT
public:
    // The cursor of the first page: the greatest signed 64-bit value.
    static constexpr quint64 kFirstPageCursor = 9223372036854775807ULL;

    OrderHistoryViewController();

    OrderListTableView *tableView() const { return tableView_; }
    RefreshHeader *refreshHeader() const { return header_; }
    RefreshFooter *refreshFooter() const { return footer_; }
    const QList<OrderRecord> &itemArray() const;
    quint64 min_id() const { return min_id_; }

    // The order screen opened from here reports a change: start over from the top.
    void grabOrderDetailController(QZGrabOrderDetailController *controller, bool refreshData) override;

public slots:
    // Asks for the page below `min_id`.
    void requestOrderHistory();

protected:
    void initializeDataSource() override;
    void initializeAppearance() override;
    void viewDidLayoutSubviews() override;

private:
    TableViewCell *cellForOrder(const OrderRecord &order);
    void didSelectOrder(int section);
    void takePage(quint64 cursor, const QList<OrderRecord> &page);

    OrderListTableView *tableView_ = nullptr;
    RefreshHeader *header_ = nullptr;
    RefreshFooter *footer_ = nullptr;
    OrderListLoader *loader_ = nullptr;
    QList<QPixmap> annimationArray_;
    quint64 min_id_ = kFirstPageCursor;
};
