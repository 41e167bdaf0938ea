#pragma once

#include "TableView.h"
#include "ViewController.h"

// A screen that is one table (the phone's table screen). It is the table's data source and
// delegate: subclasses answer the rows and cells, and the table fills the screen.
class TableViewController : public ViewController, public TableViewDataSource, public TableViewDelegate {
    Q_OBJECT
public:
    explicit TableViewController(TableView::Style style = TableView::Style::Plain);

    TableView *tableView() const { return tableView_; }

    int numberOfRowsInSection(TableView *tableView, int section) override;
    TableViewCell *cellForRowAtIndexPath(TableView *tableView, const IndexPath &indexPath) override;

protected:
    void viewDidLayoutSubviews() override;

private:
    TableView *tableView_ = nullptr;
};
