#include "QZCancelOrderView.h"

#include "Public.h"

QZCancelOrderView *QZCancelOrderView::initWithNib() { return new QZCancelOrderView(); }

QZCancelOrderView::QZCancelOrderView()
    : QZChoiceListView("QZCancelOrderView", QStringLiteral("请选择取消原因"), 309)
{
}

void QZCancelOrderView::configCancelOrderViewWithDelegate(QZCancelOrderViewDelegate *delegate, QObject *controller)
{
    delegate_ = delegate;
    // The first reason is chosen until the driver picks another.
    showChoices(3, true, controller);
}

void QZCancelOrderView::clickConfirmButton()
{
    // A second tap while the view fades out must not cancel twice.
    if (!isPopupShown())
        return;
    const QString reason = selectedSource_.value(0);
    const QString row = selectedRow_.value(0);
    if (Public::checkEmptyWithString(reason) || Public::checkEmptyWithString(row)) {
        Public::showErrorMessage(QStringLiteral("请选择取消原因！"));
        return;
    }
    QZCancelOrderViewDelegate *d = delegate_.get();
    if (!d)
        return;
    dismissPopup();
    d->cancelOrderView(this, {{QStringLiteral("cancelReason"), reason}, {QStringLiteral("selectedRow"), row}});
}
