#pragma once

#include "Animation.h"

#include <QPointer>

class QObject;
class QWidget;
struct Notification;

// The keyboard additions every base screen carries: a screen that observes the keyboard notices
// gets three hooks for each show or hide, with the keyboard's height (0 when it hides), the
// duration and the curve of its animation, and keeps the height it was last told.
class KAKeyboardAdditions {
public:
    virtual ~KAKeyboardAdditions();

    void ka_startObservingKeyboardNotifications();
    void ka_stopObservingKeyboardNotifications();
    double ka_keyboardHeight() const { return keyboardHeight_; }
    void ka_setKeyboardHeight(double height) { keyboardHeight_ = height; }

    // Before the animation.
    virtual void ka_keyboardWillShowOrHideWithHeight(double height, double animationDuration,
                                                     AnimationCurve animationCurve)
    {
        Q_UNUSED(height);
        Q_UNUSED(animationDuration);
        Q_UNUSED(animationCurve);
    }
    // Inside the animation: whatever the screen moves here moves together with the keyboard.
    virtual void ka_keyboardShowOrHideAnimationWithHeight(double height, double animationDuration,
                                                          AnimationCurve animationCurve)
    {
        Q_UNUSED(height);
        Q_UNUSED(animationDuration);
        Q_UNUSED(animationCurve);
    }
    // When the animation has ended, with the height stored at that moment.
    virtual void ka_keyboardShowOrHideAnimationDidFinishedWithHeight(double height) { Q_UNUSED(height); }

protected:
    // `view` is the screen: its widgets are what the animation moves; the observation lives as
    // long as it does.
    explicit KAKeyboardAdditions(QWidget *view);

private:
    void keyboardWillShowOrHide(const Notification &notification, bool showing);

    QWidget *view_;
    QPointer<QObject> observer_;
    double keyboardHeight_ = 0;
};
