#pragma once

#include "QZBaseTableViewController.h"

// A table screen with the back item (no edge swipe: the table takes the drags).
class QZBaseBackTableViewController : public QZBaseTableViewController {
    Q_OBJECT
public:
    explicit QZBaseBackTableViewController(TableView::Style style = TableView::Style::Plain);

public slots:
    // Pops this screen, animated.
    virtual void clickBackBtn();

protected:
    void initializeAppearance() override;
};
