#pragma once

#include "QZBaseBackViewController.h"
#include "TableView.h"

#include <QStringList>
#include <QVariantMap>

class QLabel;
class QZBaseTableView;

// How a finished order was paid ("支付明细"): coupon, the passenger's own payment, the operator's
// reward, and the total, each as the record holds it. Read-only.
class QZCheckPaymentDetailController : public QZBaseBackViewController, public TableViewDataSource, public TableViewDelegate {
    Q_OBJECT
public:
    QZCheckPaymentDetailController();

    void setDataSource(const QVariantMap &order) { dataSource_ = order; }
    QVariantMap dataSource() const { return dataSource_; }
    QStringList cellTitleList() const { return cellTitleList_; }
    QStringList cellSubTitleList() const { return cellSubTitleList_; }
    QLabel *totalPaymentLabel() const { return totalPaymentLabel_; }
    QZBaseTableView *theTableView() const { return theTableView_; }
    // The total as it shows, without its "元".
    QString totalText() const { return totalText_; }

    int numberOfRowsInSection(TableView *tableView, int section) override;
    TableViewCell *cellForRowAtIndexPath(TableView *tableView, const IndexPath &indexPath) override;
    double heightForRowAtIndexPath(TableView *tableView, const IndexPath &indexPath) override;

protected:
    void initializeDataSource() override;
    void initializeAppearance() override;
    void viewDidLayoutSubviews() override;

private:
    QVariantMap dataSource_;
    QStringList cellTitleList_;
    QStringList cellSubTitleList_;
    QString totalText_;
    QLabel *totalPaymentLabel_ = nullptr;
    QZBaseTableView *theTableView_ = nullptr;
};
