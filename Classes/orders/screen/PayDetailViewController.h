#pragma once

#include "QZBaseBackViewController.h"
#include "TableView.h"

#include <QVariantMap>

class QLabel;
class QZBaseTableView;

// The payment breakdown after a trip ("支付详情"): meter fare, the other fee when there is one,
// and the total. Read-only.
class PayDetailViewController : public QZBaseBackViewController, public TableViewDataSource, public TableViewDelegate {
    Q_OBJECT
public:
    PayDetailViewController();

    // "pay", "other", "total": amounts in yuan as text with two decimals.
    void setAllDatasDic(const QVariantMap &amounts) { allDatasDic_ = amounts; }
    QVariantMap allDatasDic() const { return allDatasDic_; }
    // The rows: one-entry maps of title to amount text.
    QList<QVariantMap> dataArray() const { return dataArray_; }
    QLabel *totalFeeLabel() const { return totalFeeLabel_; }
    TableView *tableView() const;

    // A plain row of the payment screens: the title on the left, the amount text on the right.
    static TableViewCell *amountCell(TableView *tableView, const QString &title, const QString &amount, double fontSize,
                                     const QColor &color, const QColor &background);

    int numberOfRowsInSection(TableView *tableView, int section) override;
    TableViewCell *cellForRowAtIndexPath(TableView *tableView, const IndexPath &indexPath) override;
    double heightForRowAtIndexPath(TableView *tableView, const IndexPath &indexPath) override;

protected:
    void initializeDataSource() override;
    void initializeAppearance() override;
    void viewDidLayoutSubviews() override;

private:
    QVariantMap allDatasDic_;
    QList<QVariantMap> dataArray_;
    QLabel *totalFeeLabel_ = nullptr;
    QZBaseTableView *tableView_ = nullptr;
};
