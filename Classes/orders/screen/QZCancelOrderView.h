#pragma once

#include "PopupView.h"
#include "TableView.h"
#include "WeakDelegate.h"

#include <QStringList>
#include <QVariantMap>

class Button;
class QLabel;
class QZBaseTableView;
class QZCancelOrderView;
class QZHighlightButton;

class QZCancelOrderViewDelegate {
public:
    virtual ~QZCancelOrderViewDelegate() = default;
    // {"cancelReason": the reason, "selectedRow": its row number as text}.
    virtual void cancelOrderView(QZCancelOrderView *view, const QVariantMap &dataSource)
    {
        Q_UNUSED(view);
        Q_UNUSED(dataSource);
    }
};

// The cancellation pop-up: a list of reasons with one selected (the first at the start), cancel,
// confirm and a close button. 0.86 of the screen width by 309 points.
class QZCancelOrderView : public PopupView, public TableViewDataSource, public TableViewDelegate {
    Q_OBJECT
public:
    static QZCancelOrderView *initWithNib();

    // The reasons in display order; set before the view is configured.
    void setShowDataSource(const QStringList &reasons) { showDataSource_ = reasons; }
    QStringList showDataSource() const { return showDataSource_; }
    // Keeps the delegate and shows the view; the controller is not used.
    void configCancelOrderViewWithDelegate(QZCancelOrderViewDelegate *delegate, QObject *controller);

    QStringList selectedRow() const { return selectedRow_; }
    QStringList selectedSource() const { return selectedSource_; }
    QLabel *theTitleLabel() const { return theTitleLabel_; }
    QZBaseTableView *theTableView() const { return theTableView_; }
    QZHighlightButton *cancelButton() const { return cancelButton_; }
    QZHighlightButton *confirmButton() const { return confirmButton_; }
    Button *closeButton() const { return closeButton_; }
    QZCancelOrderViewDelegate *delegate() const { return delegate_.get(); }

    int numberOfRowsInSection(TableView *tableView, int section) override;
    TableViewCell *cellForRowAtIndexPath(TableView *tableView, const IndexPath &indexPath) override;
    double heightForRowAtIndexPath(TableView *tableView, const IndexPath &indexPath) override;
    void didSelectRowAtIndexPath(TableView *tableView, const IndexPath &indexPath) override;

public slots:
    // "请选择取消原因！" without a reason; otherwise tells the delegate once and hides.
    void clickConfirmButton();
    void clickCancelButton();
    void clickRightTopCancelButton();

private:
    QZCancelOrderView();

    WeakDelegate<QZCancelOrderViewDelegate> delegate_;
    QStringList showDataSource_;
    QStringList selectedRow_;
    QStringList selectedSource_;
    QLabel *theTitleLabel_ = nullptr;
    QZBaseTableView *theTableView_ = nullptr;
    QZHighlightButton *cancelButton_ = nullptr;
    QZHighlightButton *confirmButton_ = nullptr;
    Button *closeButton_ = nullptr;
};
