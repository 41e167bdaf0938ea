#pragma once

#include "QZChoiceListView.h"
#include "WeakDelegate.h"

#include <QVariantMap>

class QZCancelOrderView;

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
class QZCancelOrderView : public QZChoiceListView {
    Q_OBJECT
public:
    static QZCancelOrderView *initWithNib();

    // Keeps the delegate and shows the view for the screen (`controller`); it goes when the screen leaves.
    void configCancelOrderViewWithDelegate(QZCancelOrderViewDelegate *delegate, QObject *controller);
    QZCancelOrderViewDelegate *delegate() const { return delegate_.get(); }

public slots:
    // "请选择取消原因！" without a reason; otherwise tells the delegate once and hides.
    void clickConfirmButton() override;

private:
    QZCancelOrderView();

    WeakDelegate<QZCancelOrderViewDelegate> delegate_;
};
