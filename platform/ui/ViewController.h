#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

class Animation;
class NavigationController;
class NavigationItem;
class PhoneWindow;

// A screen (the phone's view controller). It is its own view: a widget that fills the part of the
// window its container gives it. Its content is made once, when the view is first needed (shown,
// or asked for through view()): then viewDidLoad runs. As the screen comes and goes (root of the
// window, pushed and popped, presented over and dismissed) it gets viewWillAppear / viewDidAppear
// and viewWillDisappear / viewDidDisappear, each once per change.
//
// Ownership: the window owns its root screen, a navigation stack its screens, a screen the screen
// it presents and its child screens. A screen that leaves (popped, dismissed, replaced as root) is
// destroyed after its disappear steps; its timers stop at once. Make screens with new and no parent.
class ViewController : public QWidget {
    Q_OBJECT
public:
    enum class AppearanceState { Disappeared, Appearing, Appeared, Disappearing };
    // Full screen: the presenter leaves the screen. Over full screen: it stays visible below (alerts).
    enum class PresentationStyle { FullScreen, OverFullScreen };
    enum class TransitionStyle { CoverVertical, CrossDissolve };

    static constexpr double kPresentationDuration = 0.4;

    explicit ViewController(QWidget *parent = nullptr);
    ~ViewController() override;

    // The screen's view (this widget), loaded on first use.
    QWidget *view();
    bool isViewLoaded() const { return loaded_; }
    void loadViewIfNeeded();

    NavigationItem *navigationItem();
    QString title() const;
    // Also the navigation item's title.
    void setTitle(const QString &title);

    // Containment.
    ViewController *parentViewController() const { return parent_; }
    QList<ViewController *> childViewControllers() const;
    void addChildViewController(ViewController *child);
    void removeFromParentViewController();
    // The nearest navigation stack this screen sits in.
    NavigationController *navigationController() const;
    // The window the screen shows in, or nullptr.
    PhoneWindow *phoneWindow() const;

    // Presents a screen over this one (over the outermost screen that holds this one, as the phone
    // does). Refused, with a warning and false, when that screen presents one already or is not in
    // a window; a refused screen that nobody holds is destroyed. The completion runs when the
    // screen is in place: at once when not animated, after the transition otherwise.
    bool presentViewController(ViewController *screen, bool animated, std::function<void()> completion = {});
    // Dismisses the screen this one presents; when it presents none and was itself presented (or
    // sits in a presented stack), dismisses itself. Screens presented above go at once, without
    // animation. The completion runs when the dismissal is done (at once when there is nothing).
    void dismissViewController(bool animated, std::function<void()> completion = {});
    // Presents `screen` (animated) in place of the screen this one presents now, which is dismissed
    // first without animation. Should this screen be gone by then, `screen` is destroyed unshown.
    void presentInPlaceOfPresented(ViewController *screen);
    ViewController *presentedViewController() const;
    ViewController *presentingViewController() const;
    void setModalPresentationStyle(PresentationStyle style) { presentationStyle_ = style; }
    PresentationStyle modalPresentationStyle() const { return presentationStyle_; }
    void setModalTransitionStyle(TransitionStyle style) { transitionStyle_ = style; }
    TransitionStyle modalTransitionStyle() const { return transitionStyle_; }
    bool isBeingPresented() const { return beingPresented_; }
    bool isBeingDismissed() const { return beingDismissed_; }

    AppearanceState appearanceState() const { return appearanceState_; }
    bool isAppeared() const { return appearanceState_ == AppearanceState::Appeared; }

    // Whether the screen has left for good or is on its way out: popped off its stack, dismissed,
    // no longer the window's root, or held (contained or presented) by a screen that has. An answer
    // that comes late for such a screen must not move or prompt over the screens that stay.
    bool hasLeft() const;

    // Appearance steps, for containers that move their children themselves.
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();

    // Ends editing in the screen: its text field gives up the focus and the keyboard hides.
    void endEditing();
    void setBackgroundColor(const QColor &color);

    // Whether the status bar hides while this screen is on top.
    virtual bool prefersStatusBarHidden() const { return false; }
    // The child that decides the status bar instead (a navigation stack: its top screen).
    virtual ViewController *childViewControllerForStatusBarHidden() const { return nullptr; }
    void setNeedsStatusBarAppearanceUpdate();

protected:
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool animated) { Q_UNUSED(animated); }
    virtual void viewDidAppear(bool animated) { Q_UNUSED(animated); }
    virtual void viewWillDisappear(bool animated) { Q_UNUSED(animated); }
    virtual void viewDidDisappear(bool animated) { Q_UNUSED(animated); }
    // After the view changed its size.
    virtual void viewDidLayoutSubviews() {}
    // The children that share this screen's appearance steps: all by default.
    virtual QList<ViewController *> childViewControllersForAppearance() const;

    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    friend class NavigationController;
    friend class PhoneWindow;

    // The outermost screen holding this one: the one that presents and is presented.
    ViewController *presentationContext();
    // Takes the screens presented above this one off at once, top first.
    void removePresentedChainInstantly();
    // Leaves for good: hidden, timers stopped, destroyed later.
    void retire();
    void finishTransitions();

    bool loaded_ = false;
    bool loading_ = false;
    QPointer<NavigationItem> navigationItem_;
    QPointer<ViewController> parent_;
    QList<QPointer<ViewController>> children_;
    QPointer<ViewController> presented_;
    QPointer<ViewController> presenting_;
    QPointer<Animation> presentationTransition_;
    PresentationStyle presentationStyle_ = PresentationStyle::FullScreen;
    TransitionStyle transitionStyle_ = TransitionStyle::CoverVertical;
    AppearanceState appearanceState_ = AppearanceState::Disappeared;
    bool appearanceAnimated_ = false;
    bool beingPresented_ = false;
    bool beingDismissed_ = false;
    bool retired_ = false;
    bool leaving_ = false; // popped, on its way off its stack
};
