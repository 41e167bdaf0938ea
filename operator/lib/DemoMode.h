#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

namespace OuxunOperator {

class OperatorServer;

// The demo: a driver whose phone number and password go to the log, with orders of its own to list,
// and a new order near that driver
// every half minute once the driver's app reports a position (the first one a few seconds after its
// first report). Immediate orders nobody takes are
// withdrawn by their passenger after a minute; the hall keeps at most five waiting appointment orders.
class DemoMode : public QObject {
    Q_OBJECT
public:
    struct Settings {
        QString mobile = QStringLiteral("13800000000");
        QString password = QStringLiteral("123456");
        int intervalMs = 30000;
        int immediateLifetimeMs = 60000;
        int maxWaitingAppointments = 5;
    };

    DemoMode(OperatorServer &server, Settings settings, QObject *parent = nullptr);

    // Seeds the driver (resetting its password to the demo one) and starts the order timer.
    qint64 start();
    qint64 driverId() const { return driverId_; }
    // Makes the next order now; its id, 0 while the driver has not reported a position.
    qint64 makeNextOrder();

private:
    // The first start gives the demo driver a history of a few pages, a taken appointment order and
    // a few waiting appointment orders.
    void seedOrders();

    OperatorServer &server_;
    Settings settings_;
    QTimer timer_;
    qint64 driverId_ = 0;
    int made_ = 0;
    bool toldWaiting_ = false;
    bool firstOrderScheduled_ = false;
};

} // namespace OuxunOperator
