#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;
class Timer;

// Timing curves of the phone's animations. The numbers are the phone's own codes, as they travel
// in the keyboard notices (7 is the keyboard's curve).
enum class AnimationCurve { EaseInOut = 0, EaseIn = 1, EaseOut = 2, Linear = 3, Keyboard = 7 };

// An animation driven by the platform Clock, so tests move it on with the manual clock. It calls
// its step with the eased progress (0 to 1) about 60 times a second and once with 1 at its end,
// then its completion with true. It belongs to its context object and stops with it.
class Animation : public QObject {
    Q_OBJECT
public:
    using Step = std::function<void(double progress)>;
    using Completion = std::function<void(bool finished)>;

    static constexpr double kFrameInterval = 1.0 / 60.0;

    // Starts at once with step(0). A duration of 0 or less sets the end at once (step(1)) and runs
    // the completion on the next turn of the clock, as the phone does.
    static Animation *run(QObject *context, double duration, AnimationCurve curve, Step step,
                          Completion completion = {});

    // An animation block: every change of geometry that `changes` makes to `root` or a widget
    // inside it moves from where it was to where `changes` put it over the duration, so whatever
    // a screen moves inside the block moves together with the animation.
    static Animation *animateChanges(QWidget *root, double duration, AnimationCurve curve,
                                     const std::function<void()> &changes, Completion completion = {});

    static double ease(AnimationCurve curve, double t);

    // Jumps to the end now: step(1), then the completion with true.
    void finish();
    // Stops where it is; the completion runs with false.
    void cancel();
    bool isRunning() const { return running_; }
    double duration() const { return duration_; }

private:
    Animation(QObject *context, double duration, AnimationCurve curve, Step step, Completion completion);
    void tick();
    void end(bool finished);

    double start_ = 0;
    double duration_ = 0;
    AnimationCurve curve_;
    Step step_;
    Completion completion_;
    QPointer<Timer> timer_;
    QPointer<Timer> endTimer_;
    bool running_ = true;
};
