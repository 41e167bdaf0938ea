/*
 * Shows the navigation target chooser through the shared choice list and reports the confirmed
 * choice to a weakly held delegate. The configure call must come first: it stores the delegate and
 * shows the list; confirming then checks the choice, reports it and hides the list.
 */
#include "QZRouteSearchView.h"

#include "Public.h"

QZRouteSearchView *QZRouteSearchView::initWithNib() { return new QZRouteSearchView(); }

QZRouteSearchView::QZRouteSearchView()
    : QZChoiceListView("QZRouteSearchView", QStringLiteral("请选择导航目的地"), 259)
{
}

void QZRouteSearchView::configRouteSearchViewWithDelegate(QZRouteSearchViewDelegate *delegate, QObject *controller)
{
    delegate_ = delegate;
    showChoices(2, false, controller);
}

void QZRouteSearchView::clickConfirmButton()
{
    if (!isPopupShown())
        return; // a second tap while it fades out
    const QString choice = selectedSource_.value(0);
    const QString row = selectedRow_.value(0);
    // Only the first selected entry counts, and an empty text in either value is refused just like
    // no selection at all.
    if (selectedSource_.isEmpty() || Public::checkEmptyWithString(choice) || Public::checkEmptyWithString(row)) {
        Public::showErrorMessage(QStringLiteral("选择导航目的地！"));
        return;
    }
    QZRouteSearchViewDelegate *d = delegate_.get();
    if (!d)
        return;
    d->routeSearchView(this, {{QStringLiteral("destination"), choice}, {QStringLiteral("selectedRow"), row}});
    dismisstheRouteSearchView();
}

void QZRouteSearchView::dismisstheRouteSearchView() { dismissPopup(); }
