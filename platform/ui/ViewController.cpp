/*
 * Carries a screen through loading its view, containment, appearance steps and modal presentation.
 * The view loads once, lazily, and the first layout pass follows the load. Appearance moves
 * Disappeared, Appearing, Appeared, Disappearing, with paired begin and end calls that are
 * repeated down to every child returned by childViewControllersForAppearance. Presentation links
 * the outermost holding screen (the context) and the screen it presents through presented_ and
 * presenting_, and adds the presented screen as a window layer. An Animation stored on the
 * presenter drives each transition, and its completion closes the appearance steps, so dismissal
 * then unlinks the screen and retires it.
 */
#include "ViewController.h"

#include "Animation.h"
#include "Clock.h"
#include "NavigationController.h"
#include "NavigationItem.h"
#include "PhoneWindow.h"
#include "ViewHelpers.h"

#include <QGraphicsOpacityEffect>
#include <QResizeEvent>
#include <QShowEvent>

ViewController::ViewController(QWidget *parent) : QWidget(parent)
{
    // Screens are opaque and white unless they say otherwise, as on the phone.
    View::setBackgroundColor(this, Qt::white);
}

ViewController::~ViewController()
{
    // What this screen presents goes with it.
    if (presented_) {
        // Both links are cut before the delete, so nothing the presented screen does while it is
        // destroyed can reach back through presenting_ into this half-destroyed screen.
        ViewController *presented = presented_;
        presented_ = nullptr;
        presented->presenting_ = nullptr;
        delete presented;
    }
}

QWidget *ViewController::view()
{
    loadViewIfNeeded();
    return this;
}

void ViewController::loadViewIfNeeded()
{
    // A call made from inside viewDidLoad (loading_ set) returns at once instead of recursing.
    // After the load, viewDidLayoutSubviews runs once so content can lay out against the current
    // size, and resizeEvent repeats it only when loaded_ is true.
    if (loaded_ || loading_)
        return;
    loading_ = true;
    viewDidLoad();
    loading_ = false;
    loaded_ = true;
    viewDidLayoutSubviews();
}

NavigationItem *ViewController::navigationItem()
{
    if (!navigationItem_)
        navigationItem_ = new NavigationItem(this);
    return navigationItem_;
}

// Returns an empty title without creating the item, whereas setTitle creates it through
// navigationItem().
QString ViewController::title() const { return navigationItem_ ? navigationItem_->title() : QString(); }

void ViewController::setTitle(const QString &title) { navigationItem()->setTitle(title); }

QList<ViewController *> ViewController::childViewControllers() const
{
    QList<ViewController *> list;
    // children_ holds QPointers, so a destroyed child leaves a null entry; such entries are
    // skipped here, not pruned.
    for (const auto &c : children_) {
        if (c)
            list.append(c);
    }
    return list;
}

void ViewController::addChildViewController(ViewController *child)
{
    // A null child, this screen itself, or a child already held here is ignored, so adding twice
    // never duplicates an entry in children_.
    if (!child || child == this || child->parent_ == this)
        return;
    // Taking the child from its old parent also runs its disappear steps if it was on screen.
    if (child->parent_)
        child->removeFromParentViewController();
    child->parent_ = this;
    children_.append(child);
    // A child added to a screen on show shows with it.
    if (appearanceState_ == AppearanceState::Appeared || appearanceState_ == AppearanceState::Appearing) {
        // Under an Appearing parent the child only begins; its end arrives when the parent's
        // endAppearanceTransition walks its children. Under an Appeared parent both steps run at
        // once, unanimated.
        child->beginAppearanceTransition(true, false);
        if (appearanceState_ == AppearanceState::Appeared)
            child->endAppearanceTransition();
    }
}

void ViewController::removeFromParentViewController()
{
    ViewController *parent = parent_;
    if (!parent)
        return;
    // A child still on screen runs a full unanimated disappear before leaving, so its
    // viewWillDisappear and viewDidDisappear pair is not lost.
    if (appearanceState_ != AppearanceState::Disappeared) {
        beginAppearanceTransition(false, false);
        endAppearanceTransition();
    }
    parent->children_.removeAll(QPointer<ViewController>(this));
    parent_ = nullptr;
}

NavigationController *ViewController::navigationController() const
{
    // The walk starts at parent_, so a NavigationController asking this gets the stack around it,
    // not itself.
    for (ViewController *p = parent_; p; p = p->parent_) {
        if (auto *nav = qobject_cast<NavigationController *>(p))
            return nav;
    }
    return nullptr;
}

bool ViewController::hasLeft() const
{
    // The walk climbs parent_ and falls back to presenting_ only at a screen with no parent. For
    // example, screen S in stack N, which root R presents: S, then N, then R; if any of them is
    // retired, leaving or being dismissed, the answer is true.
    for (const ViewController *c = this; c; c = c->parent_ ? c->parent_.data() : c->presenting_.data()) {
        if (c->retired_ || c->leaving_ || c->beingDismissed_)
            return true;
    }
    return false;
}

PhoneWindow *ViewController::phoneWindow() const { return qobject_cast<PhoneWindow *>(window()); }

ViewController *ViewController::presentationContext()
{
    ViewController *c = this;
    // Only the topmost screen carries presented_ and presenting_, because presentViewController
    // sets them on this context; any child therefore answers with its context's links.
    while (c->parent_)
        c = c->parent_;
    return c;
}

ViewController *ViewController::presentedViewController() const
{
    // The const_cast is needed only because presentationContext is not const; it reads and changes
    // nothing.
    return const_cast<ViewController *>(this)->presentationContext()->presented_;
}

ViewController *ViewController::presentingViewController() const
{
    return const_cast<ViewController *>(this)->presentationContext()->presenting_;
}

QList<ViewController *> ViewController::childViewControllersForAppearance() const { return childViewControllers(); }

void ViewController::beginAppearanceTransition(bool appearing, bool animated)
{
    if (appearing) {
        // A begin in the direction already under way is ignored, so a child told by both its
        // parent and a container gets one viewWillAppear. The load comes first so viewWillAppear
        // sees the content viewDidLoad made.
        if (appearanceState_ == AppearanceState::Appearing || appearanceState_ == AppearanceState::Appeared)
            return;
        loadViewIfNeeded();
        appearanceState_ = AppearanceState::Appearing;
        appearanceAnimated_ = animated;
        viewWillAppear(animated);
    } else {
        if (appearanceState_ == AppearanceState::Disappearing || appearanceState_ == AppearanceState::Disappeared)
            return;
        appearanceState_ = AppearanceState::Disappearing;
        appearanceAnimated_ = animated;
        viewWillDisappear(animated);
    }
    // Children are told after the screen's own callback, so a parent's viewWillAppear runs before
    // its children's.
    const auto children = childViewControllersForAppearance();
    for (const QPointer<ViewController> child : children) {
        if (child)
            child->beginAppearanceTransition(appearing, animated);
    }
}

void ViewController::endAppearanceTransition()
{
    // The end uses the animated flag stored at begin. An end with no begin pending (Appeared or
    // Disappeared) returns without touching the children.
    const bool animated = appearanceAnimated_;
    if (appearanceState_ == AppearanceState::Appearing) {
        appearanceState_ = AppearanceState::Appeared;
        viewDidAppear(animated);
    } else if (appearanceState_ == AppearanceState::Disappearing) {
        appearanceState_ = AppearanceState::Disappeared;
        viewDidDisappear(animated);
    } else {
        return;
    }
    const auto children = childViewControllersForAppearance();
    for (const QPointer<ViewController> child : children) {
        if (child)
            child->endAppearanceTransition();
    }
}

void ViewController::endEditing() { View::endEditing(this); }

void ViewController::setBackgroundColor(const QColor &color) { View::setBackgroundColor(this, color); }

void ViewController::setNeedsStatusBarAppearanceUpdate()
{
    if (PhoneWindow *w = phoneWindow())
        w->updateStatusBar();
}

void ViewController::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Before the load no layout is reported; loadViewIfNeeded reports the first.
    if (loaded_)
        viewDidLayoutSubviews();
}

void ViewController::showEvent(QShowEvent *event)
{
    // A container that placed the view without asking for it: load now, and show what the load made.
    if (!loaded_ && !loading_) {
        loadViewIfNeeded();
        // Widgets made in viewDidLoad on a widget that is already being shown would stay hidden.
        // Only direct children that are not windows, and that were never explicitly shown or
        // hidden, are shown, so a child hidden on purpose stays hidden.
        const auto kids = findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        for (QWidget *w : kids) {
            if (!w->isWindow() && !w->testAttribute(Qt::WA_WState_ExplicitShowHide))
                w->show();
        }
    }
    QWidget::showEvent(event);
}

void ViewController::finishTransitions()
{
    // A running presentation animation and a navigation stack's push or pop are brought to their
    // end so the next transition starts from settled state.
    if (presentationTransition_)
        presentationTransition_->finish();
    if (auto *nav = qobject_cast<NavigationController *>(this))
        nav->finishTransition();
}

void ViewController::retire()
{
    // Retiring twice does nothing, so the widget is not taken away a second time.
    if (retired_)
        return;
    retired_ = true;
    View::removeForGood(this);
}

void ViewController::presentInPlaceOfPresented(ViewController *screen)
{
    // With nothing presented this is a plain animated present; otherwise the current screen is
    // dismissed unanimated and the new one is presented from the completion.
    if (!presentedViewController()) {
        presentViewController(screen, true);
        return;
    }
    // The completion may run after either screen has been destroyed. If this screen is gone, the
    // still-unowned new screen is destroyed later instead of being left behind.
    QPointer<ViewController> self(this);
    QPointer<ViewController> guarded(screen);
    dismissViewController(false, [self, guarded] {
        if (self && guarded)
            self->presentViewController(guarded, true);
        else if (guarded)
            guarded->deleteLater();
    });
}

bool ViewController::presentViewController(ViewController *screen, bool animated, std::function<void()> completion)
{
    if (!screen || screen == this)
        return false;
    ViewController *context = presentationContext();
    PhoneWindow *window = context->phoneWindow();
    const char *reason = nullptr;
    // A screen held elsewhere (contained, presented, or already inside a widget) belongs to its
    // holder, so a refusal leaves it alone; any other refused screen is destroyed later.
    const bool heldElsewhere = screen->parent_ || screen->presenting_ || screen->parentWidget();
    if (heldElsewhere)
        reason = "it is already shown";
    else if (context->presented_)
        reason = "the presenting screen already presents one";
    else if (!window || context->retired_)
        reason = "the presenting screen is not in a window";
    if (reason) {
        qWarning("Refused to present %s on %s: %s", screen->metaObject()->className(),
                 context->metaObject()->className(), reason);
        if (!heldElsewhere)
            screen->deleteLater();
        return false;
    }
    // Any transition still running on the context is brought to its end before the new links are
    // made.
    context->finishTransitions();

    context->presented_ = screen;
    screen->presenting_ = context;
    screen->beingPresented_ = true;
    // Only FullScreen makes the presenter disappear; OverFullScreen leaves it Appeared and visible
    // beneath.
    const bool covers = screen->presentationStyle_ == PresentationStyle::FullScreen;
    context->endEditing();
    screen->loadViewIfNeeded();
    // The screen becomes a window layer and gets the full window rect before it shows; the slide
    // transition then moves it from there.
    window->addLayer(screen);
    const QRect full = window->rect();
    screen->setGeometry(full);
    screen->show();

    screen->beginAppearanceTransition(true, animated);
    if (covers)
        context->beginAppearanceTransition(false, animated);

    QPointer<ViewController> presenter(context);
    QPointer<ViewController> presented(screen);
    // Clears beingPresented_, drops the opacity effect and ends the presented screen's appear. A
    // covering presenter ends its disappear and is hidden only if it still presents something,
    // since a dismissal finished in between would have cleared presented_. The status bar updates
    // before the caller's completion.
    auto done = [presenter, presented, covers, completion](bool) {
        if (presented) {
            presented->beingPresented_ = false;
            presented->setGraphicsEffect(nullptr);
            presented->endAppearanceTransition();
        }
        if (presenter && covers) {
            presenter->endAppearanceTransition();
            if (presenter->presented_)
                presenter->hide();
        }
        if (presented)
            if (PhoneWindow *w = presented->phoneWindow())
                w->updateStatusBar();
        if (completion)
            completion();
    };
    // Unanimated, done runs synchronously, so the completion has run before true is returned.
    if (!animated) {
        done(true);
        return true;
    }
    // A cross-dissolve fades opacity from 0 to 1. The slide sets y to height×(1−p): with a height
    // of 800, p = 0.25 gives y = 600 and p = 1 gives y = 0.
    if (screen->transitionStyle_ == TransitionStyle::CrossDissolve) {
        auto *effect = new QGraphicsOpacityEffect(screen);
        effect->setOpacity(0);
        screen->setGraphicsEffect(effect);
        // The animation is kept on the context so that finishTransitions there can cut it short.
        context->presentationTransition_ = Animation::run(
            screen, kPresentationDuration, AnimationCurve::EaseInOut,
            [effect](double p) { effect->setOpacity(p); }, done);
    } else {
        context->presentationTransition_ = Animation::run(
            screen, kPresentationDuration, AnimationCurve::EaseInOut,
            [presented, full](double p) {
                if (presented)
                    presented->move(0, int(std::lround(full.height() * (1.0 - p))));
            },
            done);
    }
    return true;
}

void ViewController::removePresentedChainInstantly()
{
    QList<QPointer<ViewController>> chain;
    // Prepending while walking up orders the chain top first. For example, when this screen
    // presents B and B presents C, the loop meets B, then C, and the list becomes [C, B].
    for (ViewController *c = presented_; c; c = c->presented_)
        chain.prepend(c);
    for (const QPointer<ViewController> &c : chain) {
        if (!c)
            continue;
        c->finishTransitions();
        c->endEditing();
        c->beginAppearanceTransition(false, false);
        c->endAppearanceTransition();
        // The screen below is unlinked and shown again, since a covering presentation may have
        // hidden it.
        if (ViewController *p = c->presenting_) {
            p->presented_ = nullptr;
            p->show();
        }
        c->presenting_ = nullptr;
        if (PhoneWindow *w = c->phoneWindow())
            w->removeLayer(c);
        c->retire();
    }
}

void ViewController::dismissViewController(bool animated, std::function<void()> completion)
{
    ViewController *context = presentationContext();
    // The target is the context's presented screen, or else the context itself if something
    // presented it; with neither, only the completion runs.
    ViewController *target = context->presented_ ? context->presented_.data() : (context->presenting_ ? context : nullptr);
    if (!target) {
        if (completion)
            completion();
        return;
    }
    ViewController *presenter = target->presenting_;
    // For a second dismissal during the animation, the presenter's transition is brought to its
    // end and the new completion runs at once.
    if (target->beingDismissed_) {
        // Already on its way out: it goes now, so that what follows may present at once.
        presenter->finishTransitions();
        if (completion)
            completion();
        return;
    }
    presenter->finishTransitions();
    // Screens presented above the target go first, unanimated, so only the target animates.
    target->removePresentedChainInstantly();
    target->beingDismissed_ = true;
    // The target is shown in case a covering presentation above it had hidden it.
    target->show();
    target->endEditing();
    const bool covers = target->presentationStyle_ == PresentationStyle::FullScreen;
    // The presenter, hidden by a covering present, is shown and begins appearing before the target
    // begins disappearing.
    if (covers) {
        presenter->show();
        presenter->beginAppearanceTransition(true, animated);
    }
    target->beginAppearanceTransition(false, animated);

    QPointer<ViewController> presenterGuard(presenter);
    QPointer<ViewController> targetGuard(target);
    // The window is read before the layer is removed. The presenter's presented_ is cleared only
    // while it still names this target, so a newer presentation made in between stays linked.
    auto done = [presenterGuard, targetGuard, covers, completion](bool) {
        PhoneWindow *window = targetGuard ? targetGuard->phoneWindow() : nullptr;
        if (targetGuard) {
            targetGuard->endAppearanceTransition();
            targetGuard->presenting_ = nullptr;
        }
        if (presenterGuard) {
            if (presenterGuard->presented_ == targetGuard)
                presenterGuard->presented_ = nullptr;
            if (covers)
                presenterGuard->endAppearanceTransition();
        }
        if (targetGuard && window)
            window->removeLayer(targetGuard);
        if (window)
            window->updateStatusBar();
        if (completion)
            completion();
        // After what comes next has been presented (hiding a screen's whole tree takes a while);
        // either way before the next frame.
        if (targetGuard)
            targetGuard->retire();
    };
    if (!animated) {
        done(true);
        return;
    }
    // A cross-dissolve fades opacity from 1 to 0. The slide sets y to height×p: with a height of
    // 800, p = 0.5 gives y = 400.
    if (target->transitionStyle_ == TransitionStyle::CrossDissolve) {
        auto *effect = new QGraphicsOpacityEffect(target);
        effect->setOpacity(1);
        target->setGraphicsEffect(effect);
        presenter->presentationTransition_ = Animation::run(
            target, kPresentationDuration, AnimationCurve::EaseInOut,
            [effect](double p) { effect->setOpacity(1.0 - p); }, done);
    } else {
        const int height = target->height();
        presenter->presentationTransition_ = Animation::run(
            target, kPresentationDuration, AnimationCurve::EaseInOut,
            [targetGuard, height](double p) {
                if (targetGuard)
                    targetGuard->move(0, int(std::lround(height * p)));
            },
            done);
    }
}
