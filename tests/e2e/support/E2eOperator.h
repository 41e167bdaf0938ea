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

// The app's record of a driver the operator knows, as a login leaves it (every field empty but these).
void storeAppDriver(qint64 id, const QString &mobile, const QString &token, const QString &name = QStringLiteral("张师傅"));

// Lets queued work and short delays run: event turns with the manual clock moved two seconds in all,
// and in between a short wait for the other processes (the web engine) and for the replies to the
// requests on their way.
void settle(ManualClock &clock);

// The app in front on `window`: the window shown and active, an app delegate on it with the observers
// of an active app. Null when the window does not come up.
std::unique_ptr<AppDelegate> showApp(PhoneWindow *window);

// Ends a test's app: the channel's socket closed, the requests on their way answered, the app and its
// window gone with what they left for deletion, no message showing and no stored driver. False when a
// request was still on its way after a minute (the rest is done all the same).
bool closeApp(std::unique_ptr<AppDelegate> &app, std::unique_ptr<PhoneWindow> &window);

// Runs the event loop and the manual clock in small steps (5 ms of the loop, 0.05 s of the clock)
// until the condition holds or `seconds` of the clock have passed; whether it holds. The clock
// stands still while a request is on its way.
bool waitFor(ManualClock &clock, const std::function<bool()> &condition, double seconds = 10);
// Lets `seconds` of the clock pass in the same small steps, the event loop running between them.
void settle(ManualClock &clock, double seconds);

} // namespace E2e
