#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QVector>
#include <functional>

class Timer;

// The one source of time and timers of the app. In the product it rides on the system clock and
// QTimer; in tests a ManualClock is installed and advanced by hand.
class Clock {
public:
    virtual ~Clock();

    // Seconds since the Unix epoch, with fractions.
    virtual double now() const = 0;

    static Clock &current();
    // Installs a clock (tests); nullptr goes back to the system clock. Not owned.
    static void install(Clock *clock);

    static double nowSeconds() { return current().now(); }
    static QDateTime nowDateTime();

protected:
    friend class Timer;
    virtual void schedule(Timer *timer) = 0;
    virtual void unschedule(Timer *timer) = 0;
};

// A repeating timer or a one-shot delay. It belongs to its context object and dies with it, so a
// countdown never fires into a screen that is gone.
class Timer : public QObject {
    Q_OBJECT
public:
    using Action = std::function<void()>;

    // Starts a timer that first fires `interval` seconds from now.
    static Timer *start(double interval, bool repeats, QObject *context, Action action);

    // Runs the action now. A one-shot timer is then done; a repeating one keeps its schedule.
    void fire();
    // Stops the timer for good; it is deleted later.
    void invalidate();
    bool isValid() const { return valid_; }
    bool repeats() const { return repeats_; }
    double interval() const { return interval_; }
    // When the timer fires next, in Clock seconds.
    double fireDate() const { return fireDate_; }

    ~Timer() override;

private:
    friend class SystemClock;
    friend class ManualClock;
    Timer(double interval, bool repeats, QObject *context, Action action);
    void elapsed(); // called by the clock when the fire date is reached

    double interval_;
    bool repeats_;
    bool valid_ = true;
    double fireDate_ = 0;
    quint64 sequence_ = 0;
    Action action_;
    QObject *backend_ = nullptr; // the QTimer of the system clock
};

// Runs `action` once after `seconds`, unless `context` is destroyed first.
Timer *after(double seconds, QObject *context, Timer::Action action);

// Time that moves only when a test says so. Due timers fire in order of their fire dates, each
// seeing the clock at its own fire date.
class ManualClock : public Clock {
public:
    explicit ManualClock(double start = 1480000000.0);
    ~ManualClock() override;

    double now() const override { return now_; }
    void setNow(double seconds) { now_ = seconds; }
    void advance(double seconds);
    int pendingTimers() const;

protected:
    void schedule(Timer *timer) override;
    void unschedule(Timer *timer) override;

private:
    double now_;
    quint64 nextSequence_ = 0;
    QVector<QPointer<Timer>> timers_;
};

// RAII helper for tests: installs a manual clock for its own life.
class ScopedManualClock {
public:
    explicit ScopedManualClock(double start = 1480000000.0) : clock_(start) { Clock::install(&clock_); }
    ~ScopedManualClock() { Clock::install(nullptr); }
    ManualClock &operator*() { return clock_; }
    ManualClock *operator->() { return &clock_; }

private:
    ManualClock clock_;
};
