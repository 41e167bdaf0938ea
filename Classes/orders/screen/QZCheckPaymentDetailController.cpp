/*
 * Shows how a finished order was paid, read through OrderRecord from the map given to
 * setDataSource. Three fixed titles pair by position with the coupon, online and award amounts,
 * under a large total label and above a non-scrolling grey table. Rows come from
 * PayDetailViewController::amountCell and then get zero margins. initializeDataSource builds the
 * lists and the total label once from the record, so the record must be set before it runs.
 */
#include "QZCheckPaymentDetailController.h"

#include "Label.h"
#include "LookValues.h"
#include "OrderRecord.h"
#include "PayDetailViewController.h"
#include "QZBaseTableView.h"
#include "QZOrderStatusView.h"

#include <QLabel>

QZCheckPaymentDetailController::QZCheckPaymentDetailController() = default;

void QZCheckPaymentDetailController::initializeDataSource()
{
    const OrderRecord order(dataSource_);
    // Titles and amounts match by index, so a new title needs its key at the same position in the
    // loop below.
    cellTitleList_ = {QStringLiteral("优惠券支付"), QStringLiteral("乘客实际支付"), QStringLiteral("鸥迅奖励")};
    // Amounts as the record holds them; an empty one shows as 0.
    cellSubTitleList_.clear();
    for (const char *key : {"x_coupon_fee", "x_online_fee", "award_fee"})
        cellSubTitleList_ << order.text(QLatin1String(key), QStringLiteral("0"));
    totalText_ = order.text(QStringLiteral("x_total_fee"), QStringLiteral("0"));
    // The label is made here, not alongside the table, while viewDidLayoutSubviews checks only
    // theTableView_; layout therefore relies on this step having run first.
    totalPaymentLabel_ = new Label(this);
    totalPaymentLabel_->setObjectName(QStringLiteral("totalPaymentLabel"));
    totalPaymentLabel_->setAlignment(Qt::AlignCenter);
    totalPaymentLabel_->setTextFormat(Qt::RichText);
    totalPaymentLabel_->setText(QZOrderStatusView::setPrice(totalText_, Look::textGrey(), 35,
                                                            QStringLiteral("%1元").arg(totalText_), Look::textGrey(), 15));
}

void QZCheckPaymentDetailController::initializeAppearance()
{
    QZBaseBackViewController::initializeAppearance();
    setTitle(QStringLiteral("支付明细"));
    theTableView_ = new QZBaseTableView(TableView::Style::Plain, this);
    theTableView_->setObjectName(QStringLiteral("theTableView"));
    theTableView_->configureBasicattributes();
    theTableView_->setDataSource(this);
    theTableView_->setDelegate(this);
    theTableView_->setScrollEnabled(false);
    theTableView_->setSeparatorStyle(TableView::SeparatorStyle::None);
    theTableView_->setAllowsSelection(false);
    theTableView_->setBackgroundColor(Look::grey(236));
    viewDidLayoutSubviews();
}

void QZCheckPaymentDetailController::viewDidLayoutSubviews()
{
    QZBaseBackViewController::viewDidLayoutSubviews();
    if (!theTableView_)
        return;
    totalPaymentLabel_->setGeometry(0, 30, width(), 60);
    // The table starts 20 points below the label area (30 + 60) and takes the remaining height.
    theTableView_->setGeometry(0, 110, width(), height() - 110);
}

int QZCheckPaymentDetailController::numberOfRowsInSection(TableView *, int) { return int(cellTitleList_.size()); }

double QZCheckPaymentDetailController::heightForRowAtIndexPath(TableView *, const IndexPath &) { return 34; }

TableViewCell *QZCheckPaymentDetailController::cellForRowAtIndexPath(TableView *tableView, const IndexPath &indexPath)
{
    // For a row past the lists, value() gives an empty title and an amount of "元" instead of
    // failing.
    TableViewCell *cell = PayDetailViewController::amountCell(
        tableView, cellTitleList_.value(indexPath.row), QStringLiteral("%1元").arg(cellSubTitleList_.value(indexPath.row)),
        15, Look::textGrey(), Look::grey(236));
    // Zero margins replace the 15-point margins amountCell sets, so the texts reach the cell
    // edges.
    cell->setLayoutMargins(Look::zeroInsets());
    return cell;
}
