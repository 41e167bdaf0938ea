#pragma once

#include "Clock.h"
#include "OperatorServer.h"
#include "PhoneScreen.h"
#include "PhoneWindow.h"
#include "TestHome.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>

class NavigationController;
class RecordingSpeechEngine;
class ViewController;

// What the order screens' tests run in: their own home, a manual clock that the operator's clock
// follows, ouxun-operator in the process with the app's API host pointing at it, a stored driver
// known to the operator, and a shown window whose root is a plain navigation stack.
class OrderScreenTest : public QObject {
private:
    bool makeWindow();

protected:
    void setUpScreenTest();
    void tearDownScreenTest();

    ManualClock &clock() { return **clock_; }
    OuxunOperator::OperatorServer &op() { return *op_; }
    // An order made for the driver (not offered to anybody), and walked to `state` by the
    // operator's own API with valid signatures: 0, 1, 2, 3, 100 (cash or online), 101.
    qint64 orderInState(int state, OuxunOperator::OrderSpec spec = {});
    // Lets every request end and its reply reach its block, then moves the clock past transitions.
    void settle(double seconds = 0.5);
    // What the status overlay shows once the half-second delay of messages has passed.
    QString message();
    // Number of requests of an operation the operator has received.
    int requestCount(const QString &operation) const;
    // The root stack every screen is pushed on or presented over.
    NavigationController *rootStack() const { return rootStack_; }
    // Sends an order-state push body through the in-process notification.
    void postStatePush(qint64 orderId, int state);
    // A record the operator then answers for "Order/getOrderById" (once), built on a real order.
    void answerOrderOnce(const QJsonObject &fields);
    // The top screen of a stack presented over the root, or of the root stack.
    ViewController *topScreen() const;
    // A new window and root stack on a phone screen of that size and scale, in place of the first;
    // the screen goes back to the usual one after the test.
    bool showOnScreen(QSize points, int scale = 2);

    std::unique_ptr<TestHome> home_;
    std::unique_ptr<ScopedManualClock> clock_;
    std::unique_ptr<OuxunOperator::OperatorServer> op_;
    std::unique_ptr<PhoneWindow> window_;
    std::shared_ptr<RecordingSpeechEngine> speech_;
    QPointer<NavigationController> rootStack_;
    qint64 driverId_ = 0;
    std::optional<PhoneScreen> usualScreen_; // while a test shows on a screen of its own
};
