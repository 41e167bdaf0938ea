#include "KeyboardAdditions.h"

#include "Keyboard.h"
#include "NotificationCenter.h"

#include <QWidget>

KAKeyboardAdditions::KAKeyboardAdditions(QWidget *view) : view_(view) {}

KAKeyboardAdditions::~KAKeyboardAdditions() { delete observer_.data(); }

void KAKeyboardAdditions::ka_startObservingKeyboardNotifications()
{
    // One subscription a screen, however often a screen appears.
    ka_stopObservingKeyboardNotifications();
    observer_ = new QObject(view_);
    auto &center = NotificationCenter::defaultCenter();
    center.addObserver(observer_, Keyboard::WillShowNotification, nullptr,
                       [this](const Notification &n) { keyboardWillShowOrHide(n, true); });
    center.addObserver(observer_, Keyboard::WillHideNotification, nullptr,
                       [this](const Notification &n) { keyboardWillShowOrHide(n, false); });
}

void KAKeyboardAdditions::ka_stopObservingKeyboardNotifications()
{
    if (!observer_)
        return;
    NotificationCenter::defaultCenter().removeObserver(observer_);
    delete observer_.data();
}

void KAKeyboardAdditions::keyboardWillShowOrHide(const Notification &notification, bool showing)
{
    const KeyboardNotice notice = Keyboard::noticeFrom(notification);
    const double height = showing ? notice.endFrame.height() : 0.0;
    const double duration = notice.animationDuration;
    const auto curve = AnimationCurve(notice.animationCurve);
    ka_setKeyboardHeight(height);
    ka_keyboardWillShowOrHideWithHeight(height, duration, curve);
    Animation::animateChanges(
        view_, duration, curve, [this, height, duration, curve] { ka_keyboardShowOrHideAnimationWithHeight(height, duration, curve); },
        [this](bool) { ka_keyboardShowOrHideAnimationDidFinishedWithHeight(ka_keyboardHeight()); });
}
