#pragma once

#include <QObject>
#include <QPointer>

class ViewController;

// Holds a late call (a server's reply, a step scheduled for later) to the screen it was made for.
// It is true while the context object lives and the screen it belongs to (the context itself, or
// the nearest screen holding it) has not left: popped, dismissed or replaced, even while that
// screen is still on its way out. A context that belongs to no screen only has to live.
class ScreenGuard {
public:
    ScreenGuard() = default;
    explicit ScreenGuard(QObject *context) : context_(context) {}

    bool isInPlace() const;
    explicit operator bool() const { return isInPlace(); }
    QObject *context() const { return context_; }

    // The screen an object belongs to: itself when it is one, else the nearest one holding it.
    static ViewController *screenOf(const QObject *object);

private:
    QPointer<QObject> context_;
};
