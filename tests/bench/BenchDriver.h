#pragma once

#include "OperatorServer.h"

#include <QObject>
#include <QThread>
#include <functional>
#include <memory>
#include <type_traits>

class AppDelegate;
class PhoneWindow;

namespace Bench {

// Runs the event loop until `done` holds or the time is up (wall time: benchmarks run on the
// system clock).
bool spinUntil(const std::function<bool()> &done, int timeoutMs = 20000);

// The machine's monotonic clock in milliseconds: the clock of the operator's measuring times
// (OperatorClock::monotonicUs), so times taken in two processes can be compared.
double monotonicMs();

// A thread of its own for the server side of a benchmark: a server runs apart from the phone, so
// its work must not wait in the app's event queue nor hold the app's up.
class ServerThread {
public:
    ServerThread();
    ~ServerThread();
    // Runs `f` on the server's thread and waits for its result.
    template <class F> auto run(F &&f)
    {
        using R = decltype(f());
        if constexpr (std::is_void_v<R>) {
            QMetaObject::invokeMethod(&context_, std::forward<F>(f), Qt::BlockingQueuedConnection);
        } else {
            R result{};
            QMetaObject::invokeMethod(&context_, std::forward<F>(f), Qt::BlockingQueuedConnection, &result);
            return result;
        }
    }
    // Runs `f` on the server's thread and returns at once.
    template <class F> void post(F &&f)
    {
        QMetaObject::invokeMethod(&context_, std::forward<F>(f), Qt::QueuedConnection);
    }

private:
    QThread thread_;
    QObject context_;
};

// ouxun-operator in this process, on a server thread, and the app in front on `window` (a plain
// root screen), with the product's voice output, its driver logged in by token, on duty and
// reporting. Null, with the reason printed, when any step fails. Every call into the operator goes
// through server.run(); its signals come on the server's thread.
struct OnDuty {
    ServerThread server;
    std::unique_ptr<OuxunOperator::OperatorServer> op;
    std::unique_ptr<AppDelegate> app;
    qint64 driverId = 0;
    ~OnDuty();
};
std::unique_ptr<OnDuty> startOnDutyDriver(PhoneWindow &window);

// The driver every benchmark uses, for the operator to seed.
OuxunOperator::DriverSeed benchDriver();

// The app's half of the above against an operator that already holds benchDriver() as `driverId` and
// that the app's settings point at: logged in by token, in front on `window`, on duty and reporting
// until `online` (asked of the operator) holds. Null, with the reason printed, when a step fails.
std::unique_ptr<AppDelegate> bringAppOnDuty(PhoneWindow &window, const std::function<bool()> &online);
// Ends what bringAppOnDuty started: the channel, the app, the stored driver.
void endApp(std::unique_ptr<AppDelegate> &app);

} // namespace Bench
