/*
 * Finds an object's screen by walking its parent chain, and reports whether a guarded context
 * still lives and that screen has not left.
 */
#include "ScreenGuard.h"

#include "ViewController.h"

ViewController *ScreenGuard::screenOf(const QObject *object)
{
    for (QObject *o = const_cast<QObject *>(object); o; o = o->parent()) {
        if (auto *screen = qobject_cast<ViewController *>(o))
            return screen;
    }
    return nullptr;
}

bool ScreenGuard::isInPlace() const
{
    if (!context_)
        return false;
    const ViewController *screen = screenOf(context_);
    return !screen || !screen->hasLeft();
}
