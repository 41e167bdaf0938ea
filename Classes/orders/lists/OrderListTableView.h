#pragma once

#include "OrderRecord.h"
#include "TableView.h"

#include <functional>

// The table of an order list: one section an order, one row a section, rows of 141 points (161 with
// the dispatch-fee line), 10 points between orders, no separator lines. Its list supplies the cell of
// an order and hears of taps and of rows coming into view.
class OrderListTableView : public TableView, public TableViewDataSource, public TableViewDelegate {
    Q_OBJECT
public:
    using CellMaker = std::function<TableViewCell *(const OrderRecord &order, int section)>;
    using SectionAction = std::function<void(int section)>;

    static constexpr double kSectionGap = 10;
    static constexpr double kHairline = 0.0001;

    explicit OrderListTableView(QWidget *parent = nullptr);

    const QList<OrderRecord> &orders() const { return orders_; }
    // Replaces the rows and reloads.
    void setOrders(const QList<OrderRecord> &orders);
    void setCellMaker(CellMaker maker) { cellMaker_ = std::move(maker); }
    void setDidSelectOrder(SectionAction action) { didSelect_ = std::move(action); }
    void setWillDisplayOrder(SectionAction action) { willDisplay_ = std::move(action); }

    int numberOfSectionsInTableView(TableView *tableView) override;
    int numberOfRowsInSection(TableView *tableView, int section) override;
    TableViewCell *cellForRowAtIndexPath(TableView *tableView, const IndexPath &indexPath) override;
    using TableView::cellForRowAtIndexPath;
    double heightForRowAtIndexPath(TableView *tableView, const IndexPath &indexPath) override;
    double heightForHeaderInSection(TableView *tableView, int section) override;
    double heightForFooterInSection(TableView *tableView, int section) override;
    QWidget *viewForHeaderInSection(TableView *tableView, int section) override;
    QWidget *viewForFooterInSection(TableView *tableView, int section) override;
    void willDisplayCell(TableView *tableView, TableViewCell *cell, const IndexPath &indexPath) override;
    void didSelectRowAtIndexPath(TableView *tableView, const IndexPath &indexPath) override;

private:
    QList<OrderRecord> orders_;
    CellMaker cellMaker_;
    SectionAction didSelect_;
    SectionAction willDisplay_;
};
