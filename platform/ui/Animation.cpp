#include "Animation.h"

#include "Clock.h"
#include "ScrollView.h"

#include <QAbstractSlider>
#include <QEasingCurve>
#include <QHash>
#include <QRect>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <memory>

namespace {
// The animation block that moves a widget now.
const char *const kBlockProperty = "ouxunAnimationBlock";

QEasingCurve bezier(double x1, double y1, double x2, double y2)
{
    QEasingCurve c(QEasingCurve::BezierSpline);
    c.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return c;
}
} // namespace

double Animation::ease(AnimationCurve curve, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    static const QEasingCurve easeInOut = bezier(0.42, 0.0, 0.58, 1.0);
    static const QEasingCurve easeIn = bezier(0.42, 0.0, 1.0, 1.0);
    static const QEasingCurve easeOut = bezier(0.0, 0.0, 0.58, 1.0);
    static const QEasingCurve keyboard = bezier(0.17, 0.59, 0.4, 0.77);
    switch (curve) {
    case AnimationCurve::EaseInOut:
        return easeInOut.valueForProgress(t);
    case AnimationCurve::EaseIn:
        return easeIn.valueForProgress(t);
    case AnimationCurve::EaseOut:
        return easeOut.valueForProgress(t);
    case AnimationCurve::Keyboard:
        return keyboard.valueForProgress(t);
    case AnimationCurve::Linear:
        break;
    }
    return t;
}

Animation::Animation(QObject *context, double duration, AnimationCurve curve, Step step, Completion completion)
    : QObject(context), duration_(duration), curve_(curve), step_(std::move(step)), completion_(std::move(completion))
{
    start_ = Clock::nowSeconds();
}

Animation *Animation::run(QObject *context, double duration, AnimationCurve curve, Step step, Completion completion)
{
    auto *animation = new Animation(context, duration, curve, std::move(step), std::move(completion));
    if (duration <= 0) {
        if (animation->step_)
            animation->step_(1.0);
        animation->step_ = nullptr;
        // The phone runs the completion of an instant animation on the next turn of the run loop.
        animation->timer_ = after(0, animation, [animation] { animation->end(true); });
        return animation;
    }
    if (animation->step_)
        animation->step_(0.0);
    animation->timer_ = Timer::start(kFrameInterval, true, animation, [animation] { animation->tick(); });
    // The end comes at the duration exactly, whatever the frames' rounding.
    animation->endTimer_ = after(duration, animation, [animation] { animation->finish(); });
    return animation;
}

void Animation::tick()
{
    if (!running_)
        return;
    const double t = (Clock::nowSeconds() - start_) / duration_;
    if (t >= 1.0) {
        finish();
        return;
    }
    if (step_)
        step_(ease(curve_, t));
}

void Animation::finish()
{
    if (!running_)
        return;
    if (step_)
        step_(1.0);
    end(true);
}

void Animation::cancel() { end(false); }

void Animation::end(bool finished)
{
    if (!running_)
        return;
    running_ = false;
    if (timer_)
        timer_->invalidate();
    if (endTimer_)
        endTimer_->invalidate();
    step_ = nullptr;
    auto completion = std::move(completion_);
    completion_ = nullptr;
    deleteLater();
    if (completion)
        completion(finished);
}

Animation *Animation::animateChanges(QWidget *root, double duration, AnimationCurve curve,
                                     const std::function<void()> &changes, Completion completion)
{
    struct State {
        QRect geometry;
        int sliderValue = 0;
    };
    // A scroll view places its content by its own offset, and a table hands its row cells from row
    // to row as they scroll: what lies inside a scroll view's content is laid out by the scroll view
    // as the block resizes it, never moved by the block towards where it was when the block ran.
    auto insideScrollContent = [root](QWidget *w) {
        for (QWidget *p = w; p && p != root; p = p->parentWidget()) {
            auto *scroll = qobject_cast<ScrollView *>(p->parentWidget());
            if (scroll && scroll->contentView() == p)
                return true;
        }
        return false;
    };
    auto capture = [root, &insideScrollContent] {
        QHash<QWidget *, State> states;
        QList<QWidget *> widgets = root->findChildren<QWidget *>();
        widgets.prepend(root);
        for (QWidget *w : widgets) {
            if (insideScrollContent(w))
                continue;
            State s{w->geometry(), 0};
            if (auto *slider = qobject_cast<QAbstractSlider *>(w))
                s.sliderValue = slider->value();
            states.insert(w, s);
        }
        return states;
    };
    const auto before = capture();
    if (changes)
        changes();
    const auto afterChanges = capture();

    struct Move {
        QPointer<QWidget> widget;
        State from;
        State to;
        // Where this block last put it: a widget found elsewhere was moved since by someone else (a
        // later block, a layout, a direct change), and that later change stands.
        QRect placed;
        int sliderPlaced = 0;
        bool released = false;
    };
    // The newest block that moves a widget takes it over from any block still running.
    static quint64 blocks = 0;
    const quint64 block = ++blocks;
    auto moves = std::make_shared<QList<Move>>();
    for (auto it = afterChanges.cbegin(); it != afterChanges.cend(); ++it) {
        const auto was = before.constFind(it.key());
        if (was == before.cend())
            continue; // made inside the block: it simply appears where it was put
        const bool slider = qobject_cast<QAbstractSlider *>(it.key()) != nullptr;
        if (was->geometry != it->geometry || (slider && was->sliderValue != it->sliderValue))
            moves->append({it.key(), *was, *it, it->geometry, it->sliderValue, false});
    }
    for (const Move &m : std::as_const(*moves))
        m.widget->setProperty(kBlockProperty, block);
    auto apply = [moves, block](double p) {
        auto mix = [p](int a, int b) { return int(std::lround(a + (b - a) * p)); };
        for (Move &m : *moves) {
            if (!m.widget || m.released)
                continue;
            auto *slider = qobject_cast<QAbstractSlider *>(m.widget.data());
            if (m.widget->property(kBlockProperty).toULongLong() != block || m.widget->geometry() != m.placed
                || (slider && slider->value() != m.sliderPlaced)) {
                m.released = true;
                continue;
            }
            if (m.from.geometry != m.to.geometry) {
                const QRect &a = m.from.geometry;
                const QRect &b = m.to.geometry;
                m.widget->setGeometry(mix(a.x(), b.x()), mix(a.y(), b.y()), mix(a.width(), b.width()),
                                      mix(a.height(), b.height()));
            }
            if (slider)
                slider->setValue(mix(m.from.sliderValue, m.to.sliderValue));
            // Setting one widget may have moved another of the block (a parent laying out its
            // children): only this one's own place is remembered here.
            if (m.widget) {
                m.placed = m.widget->geometry();
                if (slider)
                    m.sliderPlaced = slider->value();
            }
        }
    };
    return run(root, duration, curve, apply, std::move(completion));
}
