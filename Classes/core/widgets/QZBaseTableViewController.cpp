/*
 * Base table screen that runs the data step and then the appearance step on view load, and carries
 * keyboard additions bound to itself. Zero separator insets and margins are set again after every
 * layout and on each cell about to show. Each displayed cell also gets a new grey
 * selected-background view.
 */
#include "QZBaseTableViewController.h"

#include "LookValues.h"
#include "ViewHelpers.h"

QZBaseTableViewController::QZBaseTableViewController(TableView::Style style)
    : TableViewController(style), KAKeyboardAdditions(this)
{
}

void QZBaseTableViewController::viewDidLoad()
{
    TableViewController::viewDidLoad();
    initializeDataSource();
    initializeAppearance();
}

void QZBaseTableViewController::initializeAppearance()
{
    // The table is the whole screen: its background is the screen's.
    setBackgroundColor(Look::screenBackground());
    tableView()->setBackgroundColor(Look::screenBackground());
    tableView()->setTableFooterView(Look::emptyFooterView());
    tableView()->setSeparatorColor(Look::tableSeparator());
    tableView()->setContentInset(QMarginsF(0, 0, 0, Look::tableBottomInset));
}

void QZBaseTableViewController::viewDidLayoutSubviews()
{
    TableViewController::viewDidLayoutSubviews();
    // Set here rather than in initializeAppearance so they are applied again after every layout
    // pass.
    tableView()->setSeparatorInset(Look::zeroInsets());
    tableView()->setLayoutMargins(Look::zeroInsets());
}

// Every section gets the same footer height from Look.
double QZBaseTableViewController::heightForFooterInSection(TableView *, int) { return Look::sectionFooterHeight; }

void QZBaseTableViewController::willDisplayCell(TableView *, TableViewCell *cell, const IndexPath &)
{
    cell->setSeparatorInset(Look::zeroInsets());
    cell->setLayoutMargins(Look::zeroInsets());
    // A new view is made each time a cell is displayed, reused cells included.
    auto *selected = new QWidget();
    View::setBackgroundColor(selected, Look::selectedCellBackground());
    cell->setSelectedBackgroundView(selected);
}
