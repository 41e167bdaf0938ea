#pragma once

#include "QZBaseViewController.h"
#include "WeakDelegate.h"

// Told when the driver goes back from the current orders to the hall. Optional.
class QZCurrentOrderControllerDelegate {
public:
    virtual ~QZCurrentOrderControllerDelegate() = default;
    virtual void clickAppointmentBarButtonItemAction() {}
};

// The driver's current orders, page 2 of the root pager: for now its title and its bar item
// "预约大厅" on the left.
class QZCurrentOrderController : public QZBaseViewController {
    Q_OBJECT
public:
    QZCurrentOrderController();

    void setDelegate(QZCurrentOrderControllerDelegate *delegate) { delegate_ = delegate; }
    QZCurrentOrderControllerDelegate *delegate() const { return delegate_.get(); }

public slots:
    void clickLeftBarButtonItemAction();

protected:
    void initializeAppearance() override;

private:
    WeakDelegate<QZCurrentOrderControllerDelegate> delegate_;
};
