#pragma once

#include <QObject>
#include <QPointer>

// A non-owning reference to a delegate. When the delegate is a QObject (screens and views are), the
// reference turns null by itself once the delegate is destroyed, as a weak reference does.
template <typename T>
class WeakDelegate {
public:
    WeakDelegate() = default;
    WeakDelegate(T *delegate) { *this = delegate; }
    WeakDelegate &operator=(T *delegate)
    {
        raw_ = delegate;
        object_ = dynamic_cast<QObject *>(delegate);
        tracked_ = object_ != nullptr;
        return *this;
    }
    T *get() const { return (tracked_ && !object_) ? nullptr : raw_; }
    T *operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }

private:
    T *raw_ = nullptr;
    QPointer<QObject> object_;
    bool tracked_ = false;
};
