#pragma once

#include "KeyboardAdditions.h"
#include "TableViewController.h"

// The base of the table screens: the data step and then the appearance step when the view loads,
// the table look of the app, section footers of 0.001 points, and rows that select in grey 234
// with separators from edge to edge.
class QZBaseTableViewController : public TableViewController, public KAKeyboardAdditions {
    Q_OBJECT
public:
    explicit QZBaseTableViewController(TableView::Style style = TableView::Style::Plain);

    double heightForFooterInSection(TableView *tableView, int section) override;
    void willDisplayCell(TableView *tableView, TableViewCell *cell, const IndexPath &indexPath) override;

protected:
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    virtual void initializeDataSource() {}
    // Screen background, an empty table footer, separators grey 222, 10 points at the bottom.
    virtual void initializeAppearance();
};
