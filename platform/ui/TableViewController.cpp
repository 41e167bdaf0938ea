/*
 * Builds the table as a child of this controller, serves as its data source and delegate with no
 * rows by default, and resizes the table to fill the controller on every layout.
 */
#include "TableViewController.h"

TableViewController::TableViewController(TableView::Style style)
{
    tableView_ = new TableView(style, this);
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
}

int TableViewController::numberOfRowsInSection(TableView *, int) { return 0; }

TableViewCell *TableViewController::cellForRowAtIndexPath(TableView *tableView, const IndexPath &)
{
    // "QWCell" matches TableViewCell's default reuse identifier, so pooled and newly made cells
    // share one pool.
    return tableView->dequeueReusableCell<TableViewCell>(QStringLiteral("QWCell"));
}

void TableViewController::viewDidLayoutSubviews() { tableView_->setGeometry(rect()); }
