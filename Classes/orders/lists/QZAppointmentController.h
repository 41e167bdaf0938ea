#pragma once

#include "QZBaseViewController.h"
#include "WeakDelegate.h"

// Told when the driver asks the hall to make way for a neighbouring page. Both optional.
class QZAppointmentControllerDelegate {
public:
    virtual ~QZAppointmentControllerDelegate() = default;
    virtual void clickMenuBarButtonItemAction() {}
    virtual void clickCurrentOrderBarButtonItemAction() {}
};

// The appointment-order hall, page 1 of the root pager: for now its title and its two bar items,
// the menu image on the left and "当前订单" on the right.
class QZAppointmentController : public QZBaseViewController {
    Q_OBJECT
public:
    QZAppointmentController();

    void setDelegate(QZAppointmentControllerDelegate *delegate) { delegate_ = delegate; }
    QZAppointmentControllerDelegate *delegate() const { return delegate_.get(); }

public slots:
    void clickLeftBarButtonItemAction();
    void clickRightBarButtonItemAction();

protected:
    void initializeAppearance() override;

private:
    WeakDelegate<QZAppointmentControllerDelegate> delegate_;
};
