/*
 * Lets every timer run either on real time or on hand-moved test time. Clock::current() returns
 * the installed clock, or the built-in SystemClock when none is installed. Timer::start schedules
 * a new timer on that clock. The SystemClock drives the timer with a child QTimer; the ManualClock
 * keeps a list and fires due timers itself in advance(). Both call Timer::elapsed. A timer is
 * unscheduled through whatever clock is current when it is invalidated or destroyed, so the clock
 * should not be swapped while timers are pending.
 */
#include "Clock.h"

#include <QTimer>
#include <algorithm>
#include <cmath>

class SystemClock : public Clock {
public:
    double now() const override { return QDateTime::currentMSecsSinceEpoch() / 1000.0; }

protected:
    void schedule(Timer *timer) override
    {
        // The QTimer is a child of the Timer, so it is deleted along with it.
        auto *qtimer = new QTimer(timer);
        qtimer->setTimerType(Qt::PreciseTimer);
        qtimer->setSingleShot(!timer->repeats());
        const double interval = std::max(0.0, timer->interval());
        // Seconds become whole milliseconds, rounded: 0.0015 s gives 2 ms, and the clamped 0.0001
        // s gives 0 ms.
        qtimer->setInterval(static_cast<int>(std::llround(interval * 1000.0)));
        // The connection uses the timer as its context, so it ends when the timer is destroyed.
        QObject::connect(qtimer, &QTimer::timeout, timer, [timer] { timer->elapsed(); });
        timer->backend_ = qtimer;
        qtimer->start();
    }
    void unschedule(Timer *timer) override
    {
        if (auto *qtimer = qobject_cast<QTimer *>(timer->backend_))
            qtimer->stop();
    }
};

namespace {
SystemClock &systemClock()
{
    static SystemClock clock;
    return clock;
}
Clock *installed = nullptr;
} // namespace

Clock::~Clock() = default;

Clock &Clock::current() { return installed ? *installed : systemClock(); }

void Clock::install(Clock *clock) { installed = clock; }

QDateTime Clock::nowDateTime()
{
    // Floor, not rounding: 12.9996 s gives 12999 ms rather than stepping into the next
    // millisecond.
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::floor(current().now() * 1000.0)));
}

Timer::Timer(double interval, bool repeats, QObject *context, Action action)
    : QObject(context), interval_(interval), repeats_(repeats), action_(std::move(action))
{
    // A repeating timer of zero interval would spin; the phone clamps it the same way.
    if (repeats_ && interval_ < 0.0001)
        interval_ = 0.0001;
    // The first due time; a negative one-shot interval counts as zero, so it is due now.
    fireDate_ = Clock::nowSeconds() + std::max(0.0, interval_);
}

Timer::~Timer()
{
    // Unschedules only if invalidate() has not already done so.
    if (valid_) {
        valid_ = false;
        Clock::current().unschedule(this);
    }
}

Timer *Timer::start(double interval, bool repeats, QObject *context, Action action)
{
    auto *timer = new Timer(interval, repeats, context, std::move(action));
    Clock::current().schedule(timer);
    return timer;
}

Timer *after(double seconds, QObject *context, Timer::Action action)
{
    return Timer::start(seconds, false, context, std::move(action));
}

void Timer::fire()
{
    if (!valid_)
        return;
    // The copy keeps the action alive even if the timer is deleted while it runs.
    auto action = action_; // the action may invalidate or destroy this timer
    // A one-shot timer is invalidated before its action runs, so a nested fire() from inside the
    // action does nothing.
    if (!repeats_)
        invalidate();
    if (action)
        action();
}

void Timer::elapsed()
{
    if (!valid_)
        return;
    // The next due time is counted from the previous due time, not from now, so a 1 s timer stays
    // on 1, 2, 3 s and does not drift.
    if (repeats_)
        fireDate_ += interval_;
    fire();
}

void Timer::invalidate()
{
    if (!valid_)
        return;
    valid_ = false;
    Clock::current().unschedule(this);
    // Without a context nobody else deletes the timer.
    deleteLater();
}

ManualClock::ManualClock(double start) : now_(start) {}

ManualClock::~ManualClock() = default;

void ManualClock::schedule(Timer *timer)
{
    // The sequence number breaks ties between timers due at the same moment, in scheduling order.
    timer->sequence_ = nextSequence_++;
    timers_.append(QPointer<Timer>(timer));
}

void ManualClock::unschedule(Timer *timer)
{
    // Also drops entries whose timer has already been deleted.
    timers_.removeIf([timer](const QPointer<Timer> &t) { return t.isNull() || t.data() == timer; });
}

int ManualClock::pendingTimers() const
{
    return static_cast<int>(std::count_if(timers_.begin(), timers_.end(),
                                          [](const QPointer<Timer> &t) { return t && t->isValid(); }));
}

void ManualClock::advance(double seconds)
{
    // A negative step counts as zero, so time never moves back here.
    const double target = now_ + std::max(0.0, seconds);
    // A tiny tolerance so that 0.1 added ten times still reaches a timer due at 1.0.
    constexpr double epsilon = 1e-9;
    // Each pass fires only the earliest due timer, then searches again, because an action may add
    // or remove timers. For example, with a 0.3 s repeating timer and advance(1.0), it fires at
    // 0.3, 0.6 and 0.9, each time seeing now() at that date.
    for (;;) {
        Timer *next = nullptr;
        for (const auto &t : std::as_const(timers_)) {
            if (!t || !t->isValid() || t->fireDate() > target + epsilon)
                continue;
            if (!next || t->fireDate() < next->fireDate()
                || (t->fireDate() == next->fireDate() && t->sequence_ < next->sequence_))
                next = t.data();
        }
        if (!next)
            break;
        // max keeps now_ from going back when a timer was already overdue.
        now_ = std::max(now_, next->fireDate());
        // A new sequence number puts the repeating timer behind others due at the same date.
        if (next->repeats())
            next->sequence_ = nextSequence_++;
        next->elapsed();
        // Clears out timers that this firing invalidated or deleted.
        timers_.removeIf([](const QPointer<Timer> &t) { return t.isNull() || !t->isValid(); });
    }
    // Time ends exactly at the target, even when the last timer fired slightly earlier.
    now_ = target;
}
