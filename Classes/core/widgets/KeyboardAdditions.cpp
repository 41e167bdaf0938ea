/*
 * Turns keyboard show and hide notices into three hooks on a screen, and works out how far a form
 * screen must move up to keep a focused field, and what follows it, between the navigation bar and
 * the keyboard. Subscriptions hang off a child QObject of the view, which is deleted and remade on
 * each start, so repeated starts keep one subscription. ka_liftShowingField measures widgets into
 * spans. ka_shiftShowing picks a shift, ka_shiftByWholeRows snaps it to whole rows, and
 * ka_liftScreen animates the screen from a rest y that is stored as a property on that screen.
 */
#include "KeyboardAdditions.h"

#include "Keyboard.h"
#include "NavigationBar.h"
#include "NavigationController.h"
#include "NotificationCenter.h"

#include <QWidget>
#include <algorithm>
#include <cmath>

namespace {
// Where the lifted screen rests, kept on it while it is up or on its way.
const char *const kRestProperty = "kaRestY";
// Room left between the field and the keyboard.
constexpr int kFieldMargin = 8;

// Climbs through parent screens until one's parent is a navigation controller or there is no
// parent; gives null when the view is not a ViewController.
ViewController *stackScreen(QWidget *view)
{
    auto *screen = qobject_cast<ViewController *>(view);
    while (screen && screen->parentViewController()
           && !qobject_cast<NavigationController *>(screen->parentViewController()))
        screen = screen->parentViewController();
    return screen;
}
} // namespace

KAKeyboardAdditions::KAKeyboardAdditions(QWidget *view) : view_(view) {}

// observer_ is a QPointer, so if the view has already destroyed it as a child, the pointer is null
// and the delete does nothing.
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
    // Deleting through the QPointer clears it, so a second stop returns at the check above.
    delete observer_.data();
}

void KAKeyboardAdditions::keyboardWillShowOrHide(const Notification &notification, bool showing)
{
    // A keyboard that turns back (a code field taking the focus while it goes down) moves the views
    // on from where they are now: the move it turns from stops here, or it would carry on to its
    // end wherever the new move leaves a view where it stands.
    if (keyboardAnimation_)
        keyboardAnimation_->cancel();
    const KeyboardNotice notice = Keyboard::noticeFrom(notification);
    // A hide reports 0 rather than the frame's height, so the hooks and ka_keyboardHeight read 0
    // once the keyboard goes down.
    const double height = showing ? notice.endFrame.height() : 0.0;
    const double duration = notice.animationDuration;
    const auto curve = AnimationCurve(notice.animationCurve);
    // Stored before any hook runs; the finish hook reads whatever is stored when the animation
    // ends, which a later notice may have replaced.
    ka_setKeyboardHeight(height);
    ka_keyboardWillShowOrHideWithHeight(height, duration, curve);
    keyboardAnimation_ = Animation::animateChanges(
        view_, duration, curve, [this, height, duration, curve] { ka_keyboardShowOrHideAnimationWithHeight(height, duration, curve); },
        [this](bool) { ka_keyboardShowOrHideAnimationDidFinishedWithHeight(ka_keyboardHeight()); });
}

// Example with band 64–400 and spans (380,420),(430,470): the union 380–470 fits the band's 336
// points, most = 316, least = 70; a preferred 0 is outside, so clamp(0, min(316, 78), 316) gives
// 78.
int KAKeyboardAdditions::ka_shiftShowing(const QList<std::pair<int, int>> &spans, int bandTop, int bandBottom,
                                         int preferred, int margin)
{
    if (spans.isEmpty())
        return preferred;
    // The field, and after it what follows for as long as the band holds them all.
    auto [top, bottom] = spans.first();
    for (qsizetype i = 1; i < spans.size(); ++i) {
        const int withTop = std::min(top, spans.at(i).first);
        const int withBottom = std::max(bottom, spans.at(i).second);
        if (withBottom - withTop > bandBottom - bandTop)
            break;
        top = withTop;
        bottom = withBottom;
    }
    // most is the largest shift that keeps the union's top at or below bandTop, and least is the
    // smallest that brings its bottom up to bandBottom.
    const int most = top - bandTop;
    const int least = bottom - bandBottom;
    if (preferred >= least && preferred <= most)
        return preferred;
    // Otherwise they go as little as they must, with some room above what lies below them; a field
    // taller than the band shows its top.
    return std::clamp(preferred, std::min(most, least + margin), most);
}

int KAKeyboardAdditions::ka_shiftByWholeRows(int shift, const QList<std::pair<int, int>> &rows,
                                             const QList<std::pair<int, int>> &spans, int bandTop, int bandBottom,
                                             int margin)
{
    // Sorts the rows by top and merges each overlapping run into one.
    QList<std::pair<int, int>> merged = rows;
    std::sort(merged.begin(), merged.end());
    for (qsizetype i = 0; i < merged.size(); ++i) {
        auto [top, bottom] = merged.at(i);
        // Only rows starting before the running bottom join the group; a row whose top equals the
        // bottom stays separate.
        while (i + 1 < merged.size() && merged.at(i + 1).first < bottom)
            bottom = std::max(bottom, merged.at(++i).second);
        // For the first group that bandTop cuts at this shift, it first tries putting the group's
        // top on bandTop and keeps that if ka_shiftShowing accepts it unchanged; otherwise it
        // lifts the group's bottom to bandTop. Example: bandTop 64, shift 78, row (100,150): 22 <
        // 64 < 72, so whole = 36, giving 36 or else 86.
        if (top - shift < bandTop && bandTop < bottom - shift) {
            const int whole = top - bandTop;
            return ka_shiftShowing(spans, bandTop, bandBottom, whole, margin) == whole ? whole : bottom - bandTop;
        }
    }
    return shift;
}

int KAKeyboardAdditions::ka_liftShowingField(const QWidget *field, int displacement, int preferred, int barHeight,
                                             const QList<const QWidget *> &following,
                                             const QList<const QWidget *> &rows) const
{
    if (!field)
        return 0;
    const QWidget *top = field->window();
    // With no shown bar, the band starts at the window's top.
    int bandTop = 0;
    auto *screen = qobject_cast<ViewController *>(view_);
    if (NavigationController *nav = screen ? screen->navigationController() : nullptr;
        nav && !nav->isNavigationBarHidden()) {
        const NavigationBar *bar = nav->navigationBar();
        bandTop = bar->mapTo(top, QPoint(0, bar->height())).y();
    }
    const int bandBottom = top->height() - int(std::ceil(Keyboard::heightFor(field))) - barHeight;
    // Where each lies with its view at rest.
    auto span = [&](const QWidget *w) {
        // mapTo gives the widget's current place; adding the present displacement gives where it
        // lies at rest.
        const int y = w->mapTo(top, QPoint(0, 0)).y() + displacement;
        return std::pair{y, y + w->height()};
    };
    QList<std::pair<int, int>> spans{span(field)};
    for (const QWidget *w : following)
        if (w && w->isVisible())
            spans.append(span(w));
    QList<std::pair<int, int>> rowSpans;
    for (const QWidget *w : rows)
        if (w && w->isVisible())
            rowSpans.append(span(w));
    const int shift = ka_shiftShowing(spans, bandTop, bandBottom, preferred, kFieldMargin);
    // Negative shifts become 0, so the view never goes below rest.
    return std::max(0, ka_shiftByWholeRows(shift, rowSpans, spans, bandTop, bandBottom, kFieldMargin));
}

void KAKeyboardAdditions::ka_liftScreen(int lift, double duration)
{
    ViewController *screen = stackScreen(view_);
    if (!screen)
        return;
    if (liftAnimation_)
        liftAnimation_->cancel();
    // The first lift records the resting y; later lifts reuse it, so each target is measured from
    // rest and not from where a cancelled move stopped.
    const QVariant rest = screen->property(kRestProperty);
    const int restY = rest.isValid() ? rest.toInt() : screen->y();
    screen->setProperty(kRestProperty, restY);
    const int from = screen->y();
    const int to = restY - lift;
    // Nothing to animate; when the screen is back at rest the stored rest is dropped, so the next
    // lift records a fresh one.
    if (from == to) {
        if (lift == 0)
            screen->setProperty(kRestProperty, QVariant());
        return;
    }
    // The screen may be destroyed during the move; the guard turns the remaining steps into
    // no-ops.
    QPointer<ViewController> guard(screen);
    liftAnimation_ = Animation::run(
        screen, duration, AnimationCurve::EaseInOut,
        [guard, from, to](double p) {
            if (guard)
                guard->move(guard->x(), int(std::lround(from + (to - from) * p)));
        },
        [guard, lift](bool finished) {
            // The rest is forgotten only when a move back to rest finishes; a cancelled return
            // keeps it because the screen is still off rest.
            if (guard && finished && lift == 0)
                guard->setProperty(kRestProperty, QVariant());
        });
}

void KAKeyboardAdditions::ka_liftScreenShowingField(double keyboardHeight, double duration, const QWidget *field,
                                                    const QList<const QWidget *> &following)
{
    // Only a shown keyboard with a field inside this view lifts; a hide, no field or a field
    // elsewhere sends the screen back.
    const bool editing = keyboardHeight > 0 && field && view_->isAncestorOf(field);
    ka_liftScreen(editing ? ka_liftShowingField(field, ka_screenLift(), 0, 0, following) : 0, duration);
}

int KAKeyboardAdditions::ka_screenLift() const
{
    ViewController *screen = stackScreen(view_);
    const QVariant rest = screen ? screen->property(kRestProperty) : QVariant();
    // A valid rest implies a screen was found; the value is positive while the screen is up.
    return rest.isValid() ? rest.toInt() - screen->y() : 0;
}
