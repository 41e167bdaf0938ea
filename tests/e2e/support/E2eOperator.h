#pragma once

#include "OperatorServer.h"

#include <QString>
#include <functional>
#include <memory>

class AppDelegate;
class ManualClock;
class PhoneWindow;

namespace E2e {

struct OperatorUse {
    const ManualClock *clock = nullptr; // the operator's time follows it; without one the operator keeps its own
    bool pushGateway = false;           // the app's push client is pointed at the operator's gateway too
};

// ouxun-operator on ephemeral ports for one test, the app's OUXUN_* hosts pointing at it, and voice
// output recorded instead of played. Null, with `error` set, when it cannot listen.
std::unique_ptr<OuxunOperator::OperatorServer> startOperator(const OperatorUse &use, QString *error);

// What the app keeps for the running session, emptied between tests: the driver's run state and the
// messages already taken in.
void resetRunState();

// The app in front on `window`: the window shown and active, an app delegate on it with the observers
// of an active app. Null when the window does not come up.
std::unique_ptr<AppDelegate> showApp(PhoneWindow *window);

// Runs the event loop and the manual clock in small steps (5 ms of the loop, 0.05 s of the clock)
// until the condition holds or `seconds` of the clock have passed; whether it holds. The clock
// stands still while a request is on its way.
bool waitFor(ManualClock &clock, const std::function<bool()> &condition, double seconds = 10);
// Lets `seconds` of the clock pass in the same small steps, the event loop running between them.
void settle(ManualClock &clock, double seconds);

} // namespace E2e
