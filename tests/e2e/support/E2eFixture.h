#pragma once

#include "Clock.h"
#include "OperatorServer.h"
#include "TestHome.h"

#include <QString>
#include <functional>
#include <memory>

namespace E2e {

// Where the end-to-end tests' set-ups differ.
struct FixtureOptions {
    bool manualClock = true;       // without it the operator and the app keep the wall time
    bool pushGateway = false;      // the app's push client is pointed at the operator's gateway too
    QString deviceId = {};         // kept as the phone's device id when given
    bool freshSpeechQueue = false; // the speech queue made anew for each test and dropped at the stop
};

// What every end-to-end test stands on: a fresh home, the manual clock started at the wall time,
// ouxun-operator following that clock and the app pointed at it. Started in initTestCase (or init),
// stopped in cleanupTestCase (or cleanup) once the test's own windows are gone; it tears down in the
// reverse order of the start, so nothing outlives the clock or the home it was made with.
class Fixture {
public:
    Fixture() = default;
    Fixture(const Fixture &) = delete;
    Fixture &operator=(const Fixture &) = delete;
    ~Fixture() { stop(); }

    // Whether the operator listens; error() says why not.
    bool start(const FixtureOptions &options = {});
    QString error() const { return error_; }
    // What a test begins with: the app's run state emptied, and a new speech queue where asked for.
    void beginTest();
    // The speech queue (where asked for), the operator, the clock and the home, in that order.
    void stop();

    // What the fixture holds, open to a test's const helpers as the owning pointers were.
    TestHome &home() const { return *home_; }
    ManualClock &clock() const { return **clock_; }
    OuxunOperator::OperatorServer &op() const { return *op_; }

    // E2e::waitFor and E2e::settle on the fixture's clock.
    bool waitFor(const std::function<bool()> &condition, double seconds = 10);
    void settle();
    void settle(double seconds);

private:
    FixtureOptions options_;
    QString error_;
    std::unique_ptr<TestHome> home_;
    std::unique_ptr<ScopedManualClock> clock_;
    std::unique_ptr<OuxunOperator::OperatorServer> op_;
};

} // namespace E2e
