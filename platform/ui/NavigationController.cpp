/*
 * Keeps a stack of screens with a navigation bar built on first request. stack_ holds guarded
 * pointers, so the queries skip screens that have been destroyed. Pushing, popping and
 * setViewControllers first call finish on any running slide, then pair begin and end appearance
 * transitions on the leaving and arriving screens. A completion lambda ends those transitions,
 * lays the stack out again and tells the delegate, either at once or when the slide ends.
 * layoutContent places the bar and the top screen in contentRect and hides every other screen,
 * except those still visible during a slide.
 */
#include "NavigationController.h"

#include "Animation.h"
#include "NavigationBar.h"
#include "NavigationItem.h"

#include <QResizeEvent>

NavigationController::NavigationController(ViewController *rootViewController)
{
    // A null root leaves the stack empty.
    if (rootViewController)
        pushViewController(rootViewController, false);
}

NavigationBar *NavigationController::navigationBar() const
{
    if (bar_)
        return bar_;
    // The bar is made lazily even for const callers, on first request.
    auto *self = const_cast<NavigationController *>(this);
    bar_ = new NavigationBar(self);
    // The back button pops the top screen with animation.
    connect(bar_, &NavigationBar::backButtonClicked, self, [self] { self->popViewController(true); });
    // An opaque bar moves the screens below it, a translucent one lets them run under it.
    connect(bar_, &NavigationBar::appearanceChanged, self, [self] { self->layoutContent(); });
    // The bar gets its width before the top screen's item, which it lays out at that width.
    bar_->setGeometry(0, 0, width(), NavigationBar::kHeight);
    // showTopItem returns early while bar_ is null, so it must run only after bar_ is set.
    self->showTopItem();
    bar_->setVisible(!barHidden_);
    // Raised so it stays above the screens, which are its siblings.
    bar_->raise();
    return bar_;
}

QList<ViewController *> NavigationController::viewControllers() const
{
    QList<ViewController *> list;
    // A destroyed screen leaves a null entry that is skipped, so the list can be shorter than
    // stack_.
    for (const auto &vc : stack_) {
        if (vc)
            list.append(vc);
    }
    return list;
}

ViewController *NavigationController::topViewController() const
{
    for (auto it = stack_.crbegin(); it != stack_.crend(); ++it) {
        if (*it)
            return *it;
    }
    return nullptr;
}

ViewController *NavigationController::visibleViewController() const
{
    if (ViewController *presented = presentedViewController())
        return presented;
    return topViewController();
}

QList<ViewController *> NavigationController::childViewControllersForAppearance() const
{
    // Only the top screen receives forwarded appearance calls.
    if (ViewController *top = topViewController())
        return {top};
    return {};
}

bool NavigationController::isOnScreen() const { return appearanceState() == AppearanceState::Appeared; }

QRect NavigationController::contentRect() const
{
    // A hidden or translucent bar lets content start at y 0; an opaque one moves it down by 64, so
    // a 375x667 stack gets (0, 64, 375, 603).
    const int top = (barHidden_ || NavigationBar::appearance().translucent) ? 0 : NavigationBar::kHeight;
    return QRect(0, top, width(), std::max(0, height() - top));
}

void NavigationController::attach(ViewController *viewController)
{
    // A new screen joins parent_, children_ and stack_ and is reparented hidden; layoutContent
    // shows it if it is the top.
    viewController->parent_ = this;
    children_.append(viewController);
    stack_.append(viewController);
    viewController->setParent(this);
    viewController->hide();
}

void NavigationController::detach(ViewController *viewController)
{
    // Undoes the three list links; the widget's own parent is not changed here.
    children_.removeAll(QPointer<ViewController>(viewController));
    stack_.removeAll(QPointer<ViewController>(viewController));
    viewController->parent_ = nullptr;
}

void NavigationController::dropScreens(const QList<ViewController *> &screens)
{
    for (ViewController *vc : screens) {
        if (!vc)
            continue;
        // A screen still on or entering the screen gets an unanimated disappear pair first, so its
        // appear and disappear calls stay balanced.
        if (vc->appearanceState() != AppearanceState::Disappeared) {
            vc->endEditing();
            vc->beginAppearanceTransition(false, false);
            vc->endAppearanceTransition();
        }
        detach(vc);
        vc->removePresentedChainInstantly();
        vc->retire();
    }
}

void NavigationController::showTopItem()
{
    if (!bar_)
        return; // a bar made later takes the top item then
    ViewController *top = topViewController();
    // The bar is asked for a back button only when more than one screen is stacked.
    bar_->setItem(top ? top->navigationItem() : nullptr, viewControllers().size() > 1);
}

void NavigationController::layoutContent()
{
    // Clears the flag so a layout queued by setNavigationBarHidden that has not yet run does
    // nothing.
    layoutQueued_ = false;
    // Only a stack on its way to the screen, or on it, needs a bar to place.
    const bool coming = appearanceState() == AppearanceState::Appearing || appearanceState() == AppearanceState::Appeared;
    // A bar is built here only if one exists already, or it is to be shown on a stack appearing or
    // appeared.
    if (bar_ || (!barHidden_ && coming)) {
        navigationBar()->setGeometry(0, 0, width(), NavigationBar::kHeight);
        bar_->setVisible(!barHidden_);
    }
    const QRect r = contentRect();
    ViewController *top = topViewController();
    for (const auto &vc : std::as_const(stack_)) {
        if (!vc)
            continue;
        // During a slide, visible screens keep their x; screens that are neither top nor moving
        // are hidden.
        if (vc == top || (transition_ && vc->isVisible())) {
            // A screen in motion keeps its horizontal place.
            const int x = (transition_ && vc->isVisible()) ? vc->x() : 0;
            // The top screen's view is loaded only while the stack itself is visible.
            if (vc == top && isVisible())
                vc->loadViewIfNeeded();
            vc->setGeometry(x, r.y(), r.width(), r.height());
            if (vc == top)
                vc->show();
        } else {
            vc->hide();
        }
    }
    if (bar_)
        bar_->raise();
}

void NavigationController::resizeEvent(QResizeEvent *event)
{
    ViewController::resizeEvent(event);
    layoutContent();
}

void NavigationController::viewWillAppear(bool animated)
{
    layoutContent();
    showTopItem();
    if (auto *d = delegate_.get(); d && topViewController())
        d->navigationControllerWillShowViewController(this, topViewController(), animated);
}

void NavigationController::viewDidAppear(bool animated)
{
    if (auto *d = delegate_.get(); d && topViewController())
        d->navigationControllerDidShowViewController(this, topViewController(), animated);
}

void NavigationController::setNavigationBarHidden(bool hidden, bool animated)
{
    // Animation is not used: the bar's visibility changes at once.
    Q_UNUSED(animated);
    if (barHidden_ == hidden)
        return;
    barHidden_ = hidden;
    // A stack on its way off the screen (a pop-up showing its bar again as it goes) is placed at the
    // next turn of the event loop: one dismissed without animation has left for good by then, and
    // one sliding out is placed before its next frame.
    if (appearanceState() == AppearanceState::Disappearing) {
        // At most one layout is queued; the retired_ check skips it for a stack retired before the
        // call runs.
        if (!layoutQueued_) {
            layoutQueued_ = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (layoutQueued_ && !retired_)
                        layoutContent();
                },
                Qt::QueuedConnection);
        }
        return;
    }
    layoutContent();
}

void NavigationController::finishTransition()
{
    if (transition_)
        transition_->finish();
}

void NavigationController::pushViewController(ViewController *viewController, bool animated)
{
    // Refuses a null screen or one that already has a parent screen, a presenter or a parent
    // widget, warning and doing nothing.
    if (!viewController || viewController->parentViewController() || viewController->presentingViewController()
        || viewController->parentWidget()) {
        qWarning("Refused to push %s: it is already shown",
                 viewController ? viewController->metaObject()->className() : "nothing");
        return;
    }
    // A running slide is finished first, so old is the settled top.
    finishTransition();
    ViewController *old = topViewController();
    attach(viewController);
    showTopItem();

    // While the stack is itself appearing, the old top gets a finished disappear and the new one
    // only begins to appear, so it ends along with the stack.
    if (appearanceState() == AppearanceState::Appearing) {
        // Pushed while the stack itself is coming on screen: the new top comes with it.
        if (old) {
            old->beginAppearanceTransition(false, false);
            old->endAppearanceTransition();
        }
        viewController->beginAppearanceTransition(true, false);
        layoutContent();
        return;
    }
    // Off screen the stack only lays out; no appearance calls are made.
    if (!isOnScreen()) {
        layoutContent();
        return;
    }
    if (auto *d = delegate_.get())
        d->navigationControllerWillShowViewController(this, viewController, animated);
    if (old)
        old->endEditing();
    const QRect r = contentRect();
    viewController->loadViewIfNeeded();
    // An animated push starts the new screen one width to the right: x 375 on a 375-wide stack.
    viewController->setGeometry(animated ? r.translated(r.width(), 0) : r);
    viewController->show();
    viewController->raise();
    if (bar_)
        bar_->raise();
    if (old)
        old->beginAppearanceTransition(false, animated);
    viewController->beginAppearanceTransition(true, animated);

    QPointer<ViewController> oldGuard(old);
    QPointer<ViewController> newGuard(viewController);
    // Ends both transitions, hides the old screen unless it is the top again, lays out and tells
    // the delegate; guards cover screens destroyed before the slide ends.
    auto done = [this, oldGuard, newGuard, animated](bool) {
        transition_ = nullptr;
        if (oldGuard) {
            oldGuard->endAppearanceTransition();
            if (oldGuard != topViewController())
                oldGuard->hide();
        }
        if (newGuard)
            newGuard->endAppearanceTransition();
        layoutContent();
        if (auto *d = delegate_.get(); d && newGuard)
            d->navigationControllerDidShowViewController(this, newGuard, animated);
    };
    if (!animated) {
        done(true);
        return;
    }
    // At progress p the new screen sits at width·(1−p) and the old at −0.3·width·p; at p 0.5 on
    // 375 points they sit at 188 and −56.
    transition_ = Animation::run(this, kPushDuration, AnimationCurve::EaseInOut,
                                 [oldGuard, newGuard, r](double p) {
                                     if (newGuard)
                                         newGuard->move(int(std::lround(r.width() * (1.0 - p))), r.y());
                                     if (oldGuard)
                                         oldGuard->move(int(std::lround(-0.3 * r.width() * p)), r.y());
                                 },
                                 done);
}

ViewController *NavigationController::popViewController(bool animated)
{
    // Pops to the second-from-top index: with three screens to index 1; with one, index −1 is
    // refused and nullptr returned.
    const QList<ViewController *> popped = popTo(int(viewControllers().size()) - 2, animated);
    return popped.isEmpty() ? nullptr : popped.last();
}

QList<ViewController *> NavigationController::popToRootViewController(bool animated) { return popTo(0, animated); }

QList<ViewController *> NavigationController::popToViewController(ViewController *viewController, bool animated)
{
    const int index = int(viewControllers().indexOf(viewController));
    if (index < 0)
        return {};
    return popTo(index, animated);
}

QList<ViewController *> NavigationController::popTo(int index, bool animated)
{
    finishTransition();
    const QList<ViewController *> screens = viewControllers();
    // The target index must leave at least one screen above it to pop; otherwise nothing happens.
    if (index < 0 || index >= screens.size() - 1)
        return {};
    // removed runs from above the target to the current top, which is its last element; between
    // are the screens under that top.
    const QList<ViewController *> removed = screens.mid(index + 1);
    ViewController *old = removed.last();
    ViewController *top = screens.at(index);
    const QList<ViewController *> between = removed.mid(0, removed.size() - 1);

    if (!isOnScreen()) {
        dropScreens(removed);
        showTopItem();
        layoutContent();
        return removed;
    }
    // The popped screen stays a child of the stack until it has gone, so that it still sees its
    // navigation stack in its disappear steps; the screens between go at once.
    dropScreens(between);
    // Out of stack_ at once, so topViewController gives the new top during the slide while the
    // leaving screen is still a child.
    stack_.removeAll(QPointer<ViewController>(old));
    old->leaving_ = true;
    if (auto *d = delegate_.get())
        d->navigationControllerWillShowViewController(this, top, animated);
    old->endEditing();
    const QRect r = contentRect();
    top->loadViewIfNeeded();
    // An animated pop starts the new top 30% of a width to the left: −113 on 375 points.
    top->setGeometry(animated ? r.translated(int(std::lround(-0.3 * r.width())), 0) : r);
    top->show();
    old->raise();
    if (bar_)
        bar_->raise();
    showTopItem();
    old->beginAppearanceTransition(false, animated);
    top->beginAppearanceTransition(true, animated);

    QPointer<ViewController> oldGuard(old);
    QPointer<ViewController> topGuard(top);
    auto done = [this, oldGuard, topGuard, animated](bool) {
        transition_ = nullptr;
        if (oldGuard) {
            oldGuard->endAppearanceTransition();
            // Detached and retired only after its disappear has ended.
            detach(oldGuard);
            oldGuard->removePresentedChainInstantly();
            oldGuard->retire();
        }
        if (topGuard)
            topGuard->endAppearanceTransition();
        layoutContent();
        if (auto *d = delegate_.get(); d && topGuard)
            d->navigationControllerDidShowViewController(this, topGuard, animated);
    };
    if (!animated) {
        done(true);
        return removed;
    }
    // The leaving screen slides from 0 to a full width right while the new top moves from −0.3
    // width back to 0.
    transition_ = Animation::run(this, kPushDuration, AnimationCurve::EaseInOut,
                                 [oldGuard, topGuard, r](double p) {
                                     if (oldGuard)
                                         oldGuard->move(int(std::lround(r.width() * p)), r.y());
                                     if (topGuard)
                                         topGuard->move(int(std::lround(-0.3 * r.width() * (1.0 - p))), r.y());
                                 },
                                 done);
    return removed;
}

void NavigationController::setViewControllers(const QList<ViewController *> &viewControllers)
{
    finishTransition();
    ViewController *oldTop = topViewController();
    QList<ViewController *> removed;
    // Screens in the current stack but not in the new list are removed.
    for (ViewController *vc : this->viewControllers()) {
        if (!viewControllers.contains(vc))
            removed.append(vc);
    }
    const bool onScreen = isOnScreen();
    // The old top gets an unanimated disappear only when it will not be the new list's last
    // screen; value() gives null for an empty list.
    if (onScreen && oldTop && viewControllers.value(viewControllers.size() - 1) != oldTop) {
        oldTop->endEditing();
        oldTop->beginAppearanceTransition(false, false);
        oldTop->endAppearanceTransition();
    }
    dropScreens(removed);
    stack_.clear();
    for (ViewController *vc : viewControllers) {
        if (!vc)
            continue;
        // Screens already here are re-stacked in the new order, free ones are attached, and ones
        // shown elsewhere are skipped.
        if (vc->parent_ == this) {
            stack_.append(vc);
        } else if (!vc->parentViewController() && !vc->presentingViewController() && !vc->parentWidget()) {
            attach(vc);
        }
    }
    showTopItem();
    layoutContent();
    ViewController *newTop = topViewController();
    // A different new top appears at once, without animation.
    if (onScreen && newTop && newTop != oldTop) {
        newTop->beginAppearanceTransition(true, false);
        newTop->endAppearanceTransition();
    }
}
