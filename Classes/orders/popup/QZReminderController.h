#pragma once

#include "QZBaseViewController.h"

#include <QVariantMap>

class QLabel;
class QVBoxLayout;

// The new-order pop-up: the order's pickup and destination.
class QZReminderController : public QZBaseViewController {
    Q_OBJECT
public:
    QZReminderController();

    void setOrderDataSource(const QVariantMap &order);
    QVariantMap orderDataSource() const { return order_; }
    // The dispatch's "assign" value as text, sent back with the grab.
    void setAssign(const QString &assign) { assign_ = assign; }
    QString assign() const { return assign_; }

protected:
    void initializeAppearance() override;
    void viewWillAppear(bool animated) override;

private:
    void fill();

    QVariantMap order_;
    QString assign_;
    QLabel *startLabel_ = nullptr;
    QLabel *endLabel_ = nullptr;
    QVBoxLayout *layout_ = nullptr;
};
