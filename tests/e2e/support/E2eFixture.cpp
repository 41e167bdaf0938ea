/*
 * Builds and tears down one end-to-end set-up: start() makes the test home, an optional manual
 * clock at the wall time and the operator reading it; stop() releases them in reverse and the
 * destructor calls it. waitFor and settle need the manual clock.
 */
#include "E2eFixture.h"

#include "E2eOperator.h"
#include "KJIFlySpeekerHelper.h"
#include "Public.h"

#include <QDateTime>

namespace E2e {

bool Fixture::start(const FixtureOptions &options)
{
    // Runs with the old options_ still in place, so a second start tears down what the first made.
    stop();
    options_ = options;
    error_.clear();
    home_ = std::make_unique<TestHome>();
    if (options.manualClock)
        clock_ = std::make_unique<ScopedManualClock>(double(QDateTime::currentSecsSinceEpoch()));
    op_ = startOperator({.clock = clock_ ? &**clock_ : nullptr, .pushGateway = options.pushGateway}, &error_);
    if (!op_)
        return false;
    if (!options.deviceId.isEmpty())
        Public::setKeptDeviceUUID(options.deviceId);
    return true;
}

void Fixture::beginTest()
{
    resetRunState();
    if (options_.freshSpeechQueue)
        KJIFlySpeekerHelper::resetSharedInstance();
}

void Fixture::stop()
{
    // The queue's time limit runs on the clock, and the operator's time follows it.
    if (options_.freshSpeechQueue && home_)
        KJIFlySpeekerHelper::resetSharedInstance();
    op_.reset();
    clock_.reset();
    home_.reset();
}

bool Fixture::waitFor(const std::function<bool()> &condition, double seconds)
{
    return E2e::waitFor(clock(), condition, seconds);
}

void Fixture::settle() { E2e::settle(clock()); }

void Fixture::settle(double seconds) { E2e::settle(clock(), seconds); }

} // namespace E2e
