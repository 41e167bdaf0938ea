#pragma once

#include "Animation.h"

#include <QList>
#include <QPointer>

#include <utility>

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

    // How far (points, up) to move what is laid out at `spans` (their tops and bottoms as they lie
    // unmoved) for them to show between `bandTop` and `bandBottom`: the first (the field being typed
    // in, with its row) whole, and with it as many of the others (what the driver does next there,
    // in order) as the band holds whole. `preferred` stands when it shows them; otherwise the
    // nearest shift that does, leaving `margin` below them where it moves them up.
    static int ka_shiftShowing(const QList<std::pair<int, int>> &spans, int bandTop, int bandBottom, int preferred,
                               int margin);
    // `shift` (from ka_shiftShowing, same arguments) changed so that the band's top edge cuts none
    // of `rows` (tops and bottoms as they lie unmoved; rows that overlap count as one): a row it
    // would cut shows whole where `spans` still show from there, or else goes up out of sight.
    static int ka_shiftByWholeRows(int shift, const QList<std::pair<int, int>> &rows,
                                   const QList<std::pair<int, int>> &spans, int bandTop, int bandBottom, int margin);

    // For the forms that move up out of the keyboard's way rather than scroll: how far up from
    // where it rests the view that holds `field` must be, `displacement` up now, for the field to
    // show whole between the navigation bar and the field's keyboard with `barHeight` riding on it,
    // together with as many of `following` (what is tapped next there, in order) as the band holds.
    // `preferred` (a screen's own offset) stands when it shows them; otherwise the nearest lift
    // that does, never below rest. With `rows` (the pieces the screen is laid out in), it goes by
    // whole rows: the navigation bar cuts none of them.
    int ka_liftShowingField(const QWidget *field, int displacement, int preferred, int barHeight = 0,
                            const QList<const QWidget *> &following = {},
                            const QList<const QWidget *> &rows = {}) const;
    // Moves the screen of the navigation stack that holds this one (itself, or the screen it is a
    // child of) `lift` points up from where it rests (0: back) over `duration` seconds.
    void ka_liftScreen(int lift, double duration);
    // Inside the keyboard's animation, for a form that goes up whole: while the keyboard shows for
    // `field` (one of this screen's), the screen goes up by ka_liftShowingField with `following`;
    // otherwise back to rest.
    void ka_liftScreenShowingField(double keyboardHeight, double duration, const QWidget *field,
                                   const QList<const QWidget *> &following);
    // How far up that screen is now.
    int ka_screenLift() const;

protected:
    // `view` is the screen: its widgets are what the animation moves; the observation lives as
    // long as it does.
    explicit KAKeyboardAdditions(QWidget *view);

private:
    void keyboardWillShowOrHide(const Notification &notification, bool showing);

    QWidget *view_;
    QPointer<QObject> observer_;
    QPointer<Animation> liftAnimation_;
    QPointer<Animation> keyboardAnimation_;
    double keyboardHeight_ = 0;
};
