#pragma once

#include "ViewController.h"
#include "WeakDelegate.h"

class NavigationBar;
class NavigationController;

// Told as a navigation stack shows a screen: on every push and pop, and when the stack itself
// comes on screen with its top screen.
class NavigationControllerDelegate {
public:
    virtual ~NavigationControllerDelegate() = default;
    virtual void navigationControllerWillShowViewController(NavigationController *navigationController,
                                                            ViewController *viewController, bool animated)
    {
        Q_UNUSED(navigationController);
        Q_UNUSED(viewController);
        Q_UNUSED(animated);
    }
    virtual void navigationControllerDidShowViewController(NavigationController *navigationController,
                                                           ViewController *viewController, bool animated)
    {
        Q_UNUSED(navigationController);
        Q_UNUSED(viewController);
        Q_UNUSED(animated);
    }
};

// A navigation stack: a bar over a stack of screens, of which the top one shows. Pushing slides the
// new screen in from the right; popping slides it out again and destroys it.
class NavigationController : public ViewController {
    Q_OBJECT
public:
    static constexpr double kPushDuration = 0.35;

    explicit NavigationController(ViewController *rootViewController = nullptr);

    QList<ViewController *> viewControllers() const;
    ViewController *topViewController() const;
    // The screen presented over the stack, if any, else the top screen.
    ViewController *visibleViewController() const;

    void pushViewController(ViewController *viewController, bool animated);
    // Pops the top screen (never the root); returns it (destroyed once it has disappeared).
    ViewController *popViewController(bool animated);
    QList<ViewController *> popToRootViewController(bool animated);
    QList<ViewController *> popToViewController(ViewController *viewController, bool animated);
    // Replaces the whole stack without a transition; screens no longer in it are destroyed.
    void setViewControllers(const QList<ViewController *> &viewControllers);

    // Made when first asked for or first shown: a stack whose bar stays hidden never builds one.
    NavigationBar *navigationBar() const;
    bool isNavigationBarHidden() const { return barHidden_; }
    void setNavigationBarHidden(bool hidden, bool animated = false);

    void setDelegate(NavigationControllerDelegate *delegate) { delegate_ = delegate; }
    NavigationControllerDelegate *delegate() const { return delegate_.get(); }

    ViewController *childViewControllerForStatusBarHidden() const override { return topViewController(); }

    // Ends a running push or pop at once.
    void finishTransition();

protected:
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    QList<ViewController *> childViewControllersForAppearance() const override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void attach(ViewController *viewController);
    void detach(ViewController *viewController);
    bool isOnScreen() const;
    void layoutContent();
    QRect contentRect() const;
    void showTopItem();
    void dropScreens(const QList<ViewController *> &screens);
    QList<ViewController *> popTo(int index, bool animated);

    QList<QPointer<ViewController>> stack_;
    mutable NavigationBar *bar_ = nullptr;
    bool barHidden_ = false;
    bool layoutQueued_ = false;
    WeakDelegate<NavigationControllerDelegate> delegate_;
    QPointer<Animation> transition_;
    QPointer<ViewController> transitionTarget_;
};
