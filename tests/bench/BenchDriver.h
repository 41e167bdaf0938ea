#pragma once

#include "OperatorServer.h"

#include <functional>
#include <memory>

class AppDelegate;
class PhoneWindow;

namespace Bench {

// Runs the event loop until `done` holds or the time is up (wall time: benchmarks run on the
// system clock).
bool spinUntil(const std::function<bool()> &done, int timeoutMs = 20000);

// ouxun-operator in this process and the app in front on `window` (a plain root screen), with the
// product's voice output, its driver logged in by token, on duty and reporting. Null, with the
// reason printed, when any step fails.
struct OnDuty {
    std::unique_ptr<OuxunOperator::OperatorServer> op;
    std::unique_ptr<AppDelegate> app;
    qint64 driverId = 0;
    ~OnDuty();
};
std::unique_ptr<OnDuty> startOnDutyDriver(PhoneWindow &window);

} // namespace Bench
