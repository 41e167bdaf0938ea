/*
 * Feeds a TableView from a held list of orders, acting as the table's own data source and
 * delegate. Each order is one section with a single row, so a section index is the order's index
 * in orders_. Cell creation, taps and the row-coming-into-view hook go to callbacks the owning
 * list sets. Row heights come from OrderRowCell, per order.
 */
#include "OrderListTableView.h"

#include "OrderRowCell.h"

OrderListTableView::OrderListTableView(QWidget *parent) : TableView(Style::Plain, parent)
{
    setObjectName(QStringLiteral("tableView"));
    setBackgroundColor(Qt::transparent);
    setSeparatorStyle(SeparatorStyle::None);
    setTableFooterView(new QWidget);
    setDataSource(this);
    setDelegate(this);
}

void OrderListTableView::setOrders(const QList<OrderRecord> &orders)
{
    orders_ = orders;
    reloadData();
}

int OrderListTableView::numberOfSectionsInTableView(TableView *) { return int(orders_.size()); }

int OrderListTableView::numberOfRowsInSection(TableView *, int) { return 1; }

TableViewCell *OrderListTableView::cellForRowAtIndexPath(TableView *, const IndexPath &indexPath)
{
    // With no cell maker set, or a section outside the current orders, a blank cell is returned so
    // orders_ is never indexed out of range.
    if (!cellMaker_ || indexPath.section < 0 || indexPath.section >= orders_.size())
        return new TableViewCell;
    return cellMaker_(orders_.at(indexPath.section), indexPath.section);
}

double OrderListTableView::heightForRowAtIndexPath(TableView *, const IndexPath &indexPath)
{
    if (indexPath.section < 0 || indexPath.section >= orders_.size())
        return OrderRowCell::kHeight;
    return OrderRowCell::heightFor(orders_.at(indexPath.section));
}

double OrderListTableView::heightForHeaderInSection(TableView *, int section)
{
    // The first order gets only a hairline above it. Each later order gets the 10-point gap,
    // giving the clear space between cards.
    return section == 0 ? kHairline : kSectionGap;
}

double OrderListTableView::heightForFooterInSection(TableView *, int) { return kHairline; }

// Clear gaps between the cards.
QWidget *OrderListTableView::viewForHeaderInSection(TableView *, int) { return new QWidget; }

QWidget *OrderListTableView::viewForFooterInSection(TableView *, int) { return new QWidget; }

void OrderListTableView::willDisplayCell(TableView *, TableViewCell *, const IndexPath &indexPath)
{
    if (willDisplay_)
        willDisplay_(indexPath.section);
}

void OrderListTableView::didSelectRowAtIndexPath(TableView *, const IndexPath &indexPath)
{
    // The row is deselected at once, so a tap leaves no highlight. Only in-range sections reach
    // the callback.
    deselectRowAtIndexPath(indexPath, true);
    if (didSelect_ && indexPath.section >= 0 && indexPath.section < orders_.size())
        didSelect_(indexPath.section);
}
