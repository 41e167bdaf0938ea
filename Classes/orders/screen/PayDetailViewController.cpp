/*
 * Builds the read-only payment breakdown from the amount map given to setAllDatasDic.
 * initializeDataSource turns "pay" and "other" into one-entry title-to-amount rows.
 * initializeAppearance shows "total" in a large rich-text label above a non-scrolling table. The
 * controller is the table's data source and delegate, so the table reads dataArray_ through
 * numberOfRowsInSection and cellForRowAtIndexPath. amountCell is static and is also used by other
 * payment screens, which restyle its rows. The map must be set before these steps run, since the
 * rows and the label are built from it once.
 */
#include "PayDetailViewController.h"

#include "Label.h"
#include "LookValues.h"
#include "OrderRecord.h"
#include "QZBaseTableView.h"
#include "QZOrderLook.h"
#include "QZOrderStatusView.h"
#include "ValueText.h"

#include <QLabel>

PayDetailViewController::PayDetailViewController() = default;

TableView *PayDetailViewController::tableView() const { return tableView_; }

void PayDetailViewController::initializeDataSource()
{
    const QString pay = ValueText::describe(allDatasDic_.value(QStringLiteral("pay")));
    const QString other = ValueText::describe(allDatasDic_.value(QStringLiteral("other")));
    dataArray_ = {{{QStringLiteral("计价器费用"), pay}}};
    // The second row is added only when OrderRecord::fenFromText reads a nonzero amount, so "0.00"
    // leaves the meter fare as the only row.
    if (OrderRecord::fenFromText(other) != 0)
        dataArray_.append({{QStringLiteral("其他费用"), other}});
}

void PayDetailViewController::initializeAppearance()
{
    QZBaseBackViewController::initializeAppearance();
    setTitle(QStringLiteral("支付详情"));
    setBackgroundColor(Qt::white);

    totalFeeLabel_ = new Label(this);
    totalFeeLabel_->setObjectName(QStringLiteral("totalFeeLabel"));
    totalFeeLabel_->setAlignment(Qt::AlignCenter);
    totalFeeLabel_->setTextFormat(Qt::RichText);
    const QString total = ValueText::describe(allDatasDic_.value(QStringLiteral("total")));
    // The total goes in twice, alone at size 50 and inside "%1元" at size 17, which is why the
    // label takes rich text.
    totalFeeLabel_->setText(QZOrderStatusView::setPrice(total, Look::textGrey(), 50, QStringLiteral("%1元").arg(total),
                                                        Look::textGrey(), 17));

    tableView_ = new QZBaseTableView(TableView::Style::Plain, this);
    tableView_->setObjectName(QStringLiteral("tableView"));
    tableView_->setBackgroundColor(Qt::white);
    // Scrolling is off because there are only ever one or two 25-point rows.
    tableView_->setScrollEnabled(false);
    tableView_->setSeparatorStyle(TableView::SeparatorStyle::None);
    tableView_->setAllowsSelection(false);
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    // Layout is called here too, because viewDidLayoutSubviews does nothing until tableView_
    // exists.
    viewDidLayoutSubviews();
}

void PayDetailViewController::viewDidLayoutSubviews()
{
    QZBaseBackViewController::viewDidLayoutSubviews();
    // Layout can run before initializeAppearance has made the views, and tableView_ is created
    // after the label, so a non-null table means both exist.
    if (!tableView_)
        return;
    totalFeeLabel_->setGeometry(0, 40, width(), 70);
    // The table starts 24 points below the label (40 + 70) and fills the rest of the height.
    tableView_->setGeometry(0, 134, width(), height() - 134);
}

int PayDetailViewController::numberOfRowsInSection(TableView *, int) { return int(dataArray_.size()); }

double PayDetailViewController::heightForRowAtIndexPath(TableView *, const IndexPath &) { return 25; }

TableViewCell *PayDetailViewController::cellForRowAtIndexPath(TableView *tableView, const IndexPath &indexPath)
{
    // For a row past the end, value() gives an empty map, so the row shows an empty title instead
    // of failing.
    const QVariantMap row = dataArray_.value(indexPath.row);
    const QString title = row.isEmpty() ? QString() : row.firstKey();
    return amountCell(tableView, title, QStringLiteral("%1 元").arg(ValueText::describe(row.value(title))), 15,
                      Look::grey(102), Qt::white);
}

TableViewCell *PayDetailViewController::amountCell(TableView *tableView, const QString &title, const QString &amount,
                                                   double fontSize, const QColor &color, const QColor &background)
{
    // Cells are reused under "QWCell" and a new one is made only when none is free, so each
    // property below is set every time to overwrite what the last row left.
    TableViewCell *cell = tableView->dequeueReusableCellWithIdentifier(QStringLiteral("QWCell"));
    if (!cell)
        cell = new TableViewCell(QStringLiteral("QWCell"), TableViewCell::Style::Value1);
    cell->setSelectionStyle(TableViewCell::SelectionStyle::None);
    cell->setBackgroundColor(background);
    cell->setSeparatorInset(Look::zeroInsets());
    cell->setLayoutMargins(QMargins(15, 0, 15, 0));
    // Title and amount get the same font and colour.
    for (QLabel *label : {cell->textLabel(), cell->detailTextLabel()}) {
        label->setFont(Look::font(fontSize));
        OrderLook::setTextColor(label, color);
    }
    cell->textLabel()->setText(title);
    cell->detailTextLabel()->setText(amount);
    return cell;
}
