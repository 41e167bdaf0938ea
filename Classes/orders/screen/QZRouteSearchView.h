#pragma once

#include "QZChoiceListView.h"
#include "WeakDelegate.h"

#include <QVariantMap>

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
class QZRouteSearchView : public QZChoiceListView {
    Q_OBJECT
public:
    static QZRouteSearchView *initWithNib();

    // Keeps the delegate and shows the chooser for the screen (`controller`); it goes when the screen leaves.
    void configRouteSearchViewWithDelegate(QZRouteSearchViewDelegate *delegate, QObject *controller);

public slots:
    // "选择导航目的地！" with nothing chosen; otherwise tells the delegate and hides.
    void clickConfirmButton() override;
    void dismisstheRouteSearchView();

private:
    QZRouteSearchView();

    WeakDelegate<QZRouteSearchViewDelegate> delegate_;
};
