#pragma once

#include "PopupView.h"
#include "TableView.h"
#include "WeakDelegate.h"

#include <QStringList>
#include <QVariantMap>

class Button;
class QLabel;
class QZBaseTableView;
class QZHighlightButton;
class QZRouteSearchView;

class QZRouteSearchViewDelegate {
public:
    virtual ~QZRouteSearchViewDelegate() = default;
    // {"destination": the chosen text, "selectedRow": its row number as text}.
    virtual void routeSearchView(QZRouteSearchView *view, const QVariantMap &dataSource)
    {
        Q_UNUSED(view);
        Q_UNUSED(dataSource);
    }
};

// The navigation target chooser: one row a choice, none chosen at the start, cancel, confirm and
// a close button. 0.86 of the screen width by 259 points.
class QZRouteSearchView : public PopupView, public TableViewDataSource, public TableViewDelegate {
    Q_OBJECT
public:
    static QZRouteSearchView *initWithNib();

    void setShowDataSource(const QStringList &choices) { showDataSource_ = choices; }
    QStringList showDataSource() const { return showDataSource_; }
    // Keeps the delegate and shows the chooser; the controller is not used.
    void configRouteSearchViewWithDelegate(QZRouteSearchViewDelegate *delegate, QObject *controller);

    QStringList selectedRow() const { return selectedRow_; }
    QStringList selectedSource() const { return selectedSource_; }
    QLabel *theTitleLabel() const { return theTitleLabel_; }
    QZBaseTableView *theTableView() const { return theTableView_; }
    QZHighlightButton *cancelButton() const { return cancelButton_; }
    QZHighlightButton *confirmButton() const { return confirmButton_; }
    Button *closeButton() const { return closeButton_; }

    int numberOfRowsInSection(TableView *tableView, int section) override;
    TableViewCell *cellForRowAtIndexPath(TableView *tableView, const IndexPath &indexPath) override;
    double heightForRowAtIndexPath(TableView *tableView, const IndexPath &indexPath) override;
    void didSelectRowAtIndexPath(TableView *tableView, const IndexPath &indexPath) override;

public slots:
    // "选择导航目的地！" with nothing chosen; otherwise tells the delegate and hides.
    void clickConfirmButton();
    void clickCancelButton();
    void clickRightTopCancelButton();
    void dismisstheRouteSearchView();

private:
    QZRouteSearchView();

    WeakDelegate<QZRouteSearchViewDelegate> delegate_;
    QStringList showDataSource_;
    QStringList selectedRow_;
    QStringList selectedSource_;
    QLabel *theTitleLabel_ = nullptr;
    QZBaseTableView *theTableView_ = nullptr;
    QZHighlightButton *cancelButton_ = nullptr;
    QZHighlightButton *confirmButton_ = nullptr;
    Button *closeButton_ = nullptr;
};
