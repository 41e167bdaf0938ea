#pragma once

#include "TableView.h"

// A table with the app's table look, for screens that hold a table of their own.
class QZBaseTableView : public TableView {
    Q_OBJECT
public:
    explicit QZBaseTableView(Style style = Style::Plain, QWidget *parent = nullptr);
    // Background grey 238, an empty footer (no lines under the last row), separators grey 222 with
    // no inset, 10 points of content inset at the bottom, no layout margins.
    void configureBasicattributes();
};
