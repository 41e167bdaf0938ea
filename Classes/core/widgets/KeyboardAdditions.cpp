#include "KeyboardAdditions.h"

#include "Keyboard.h"
#include "NavigationBar.h"
#include "NavigationController.h"
#include "NotificationCenter.h"

#include <QWidget>
#include <cmath>

namespace {
// Where the lifted screen rests, kept on it while it is up or on its way.
const char *const kRestProperty = "kaRestY";
// Room left between the field and the keyboard.
constexpr int kFieldMargin = 8;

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

int KAKeyboardAdditions::ka_liftShowingField(const QWidget *field, int displacement, int preferred, int barHeight) const
{
    if (!field)
        return 0;
    const QWidget *top = field->window();
    int bandTop = 0;
    auto *screen = qobject_cast<ViewController *>(view_);
    if (NavigationController *nav = screen ? screen->navigationController() : nullptr;
        nav && !nav->isNavigationBarHidden()) {
        const NavigationBar *bar = nav->navigationBar();
        bandTop = bar->mapTo(top, QPoint(0, bar->height())).y();
    }
    const int bandBottom = top->height() - int(std::ceil(Keyboard::heightFor(field))) - barHeight;
    // Where the field lies with its view at rest.
    const int fieldTop = field->mapTo(top, QPoint(0, 0)).y() + displacement;
    const int fieldBottom = fieldTop + field->height();
    const int most = fieldTop - bandTop;
    const int least = fieldBottom - bandBottom;
    if (preferred >= least && preferred <= most)
        return std::max(0, preferred);
    // Otherwise the field goes as little as it must, with some room above the keyboard.
    return std::max(0, std::clamp(preferred, std::min(most, least + kFieldMargin), most));
}

void KAKeyboardAdditions::ka_liftScreen(int lift, double duration)
{
    ViewController *screen = stackScreen(view_);
    if (!screen)
        return;
    if (liftAnimation_)
        liftAnimation_->cancel();
    const QVariant rest = screen->property(kRestProperty);
    const int restY = rest.isValid() ? rest.toInt() : screen->y();
    screen->setProperty(kRestProperty, restY);
    const int from = screen->y();
    const int to = restY - lift;
    if (from == to) {
        if (lift == 0)
            screen->setProperty(kRestProperty, QVariant());
        return;
    }
    QPointer<ViewController> guard(screen);
    liftAnimation_ = Animation::run(
        screen, duration, AnimationCurve::EaseInOut,
        [guard, from, to](double p) {
            if (guard)
                guard->move(guard->x(), int(std::lround(from + (to - from) * p)));
        },
        [guard, lift](bool finished) {
            if (guard && finished && lift == 0)
                guard->setProperty(kRestProperty, QVariant());
        });
}

int KAKeyboardAdditions::ka_screenLift() const
{
    ViewController *screen = stackScreen(view_);
    const QVariant rest = screen ? screen->property(kRestProperty) : QVariant();
    return rest.isValid() ? rest.toInt() - screen->y() : 0;
}
