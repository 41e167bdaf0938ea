/*
 * Drives a phone window's screen controllers through Qt Test under a manual clock. Each slot
 * builds Probe screens, which append "name:step" entries to the shared log_, and places them in
 * navigation stacks. It then pushes, pops, presents, dismisses, swipes or taps, and advances the
 * clock to run any animation before it compares the log, geometry, visibility and QPointer
 * survival. init gives every slot a fresh home, clock and shown window; cleanup deletes the window
 * and flushes deferred deletes before it releases the clock and home. Each slot ending in _data
 * fills the rows that the slot of the same name fetches.
 */
#include "Probes.h"

#include "AlertController.h"
#include "Clock.h"
#include "Keyboard.h"
#include "NavigationBar.h"
#include "NavigationItem.h"
#include "PhoneScreen.h"
#include "PhoneWindow.h"
#include "ScreenGuard.h"
#include "QZBaseNavigationController.h"
#include "QZWarmPromptView.h"
#include "StatusOverlay.h"
#include "TestHome.h"
#include "UiTest.h"

#include <QLabel>
#include <QtTest>
#include <memory>

// Screens on a phone window: their set-up steps, their appear and disappear steps as they are
// pushed, popped, presented and dismissed, the window's root, the back item and the edge swipe.
class ScreensTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void setUpStepsRunOnceDataFirst();
    void appearanceSteps_data();
    void appearanceSteps();
    void secondPresentationIsRefused();
    void presentedStackDismissesItselfFromInside();
    void replacingTheRootDestroysItsWholeWorld();
    void edgeSwipeLeavesBackScreenOnce();
    void leavingIsKnownFromItsFirstStep_data();
    void leavingIsKnownFromItsFirstStep();
    void backActionOfAScreenOnItsWayOutPopsNothingMore();
    void edgeSwipeOnlyFromTheEdgeAndNotOnTableScreens_data();
    void edgeSwipeOnlyFromTheEdgeAndNotOnTableScreens();
    void navigationDelegateHearsEveryShownScreen();
    void barLookAndScreenPlacement();
    void replacingWhatTheRootPresents_data();
    void replacingWhatTheRootPresents();
    void popUpHidesBarAndStatusBarWhileOnTop();
    void barHiddenFromTheStartIsBuiltWhenFirstShown();
    void windowsComeAndGoInOneProcess();
    void messageHoldsOffALoadingForItsMinimumTime_data();
    void messageHoldsOffALoadingForItsMinimumTime();
    void screenSizeClasses_data();
    void screenSizeClasses();

private:
    // Unwraps twice, first the unique_ptr and then the ScopedManualClock, to reach the
    // ManualClock. It is usable only between init and cleanup.
    ManualClock &clock() { return **clock_; }
    std::unique_ptr<TestHome> home_;
    std::unique_ptr<ScopedManualClock> clock_;
    std::unique_ptr<PhoneWindow> window_;
    // Every Probe gets a pointer to this list and writes its steps into it. init clears it, and
    // some tests clear it again so that only the steps of one operation are compared.
    QStringList log_;
};

namespace {
// Drops the set-up steps from a log, leaving the appear and disappear steps.
QStringList appearanceOnly(const QStringList &log)
{
    // Keeps, in order, the entries that end in neither suffix. For example, {"A:data",
    // "A:appearance", "A:willAppear"} becomes {"A:willAppear"}.
    QStringList out;
    for (const QString &s : log)
        if (!s.endsWith(QLatin1String(":data")) && !s.endsWith(QLatin1String(":appearance")))
            out << s;
    return out;
}

// Acts as a stack's delegate and keeps one entry for each screen the stack is about to show: its
// title, with " animated" appended when the flag is set, such as "B animated".
class WillShowRecorder : public NavigationControllerDelegate {
public:
    QStringList shown;
    void navigationControllerWillShowViewController(NavigationController *, ViewController *vc, bool animated) override
    {
        shown << vc->title() + (animated ? QStringLiteral(" animated") : QString());
    }
};
} // namespace

void ScreensTest::init()
{
    // These are made in this order and released by cleanup in reverse order. QVERIFY ends the slot
    // if the window fails to show.
    home_ = std::make_unique<TestHome>();
    clock_ = std::make_unique<ScopedManualClock>();
    window_ = std::make_unique<PhoneWindow>();
    QVERIFY(UiTest::showWindow(window_.get()));
    log_.clear();
}

void ScreensTest::cleanup()
{
    // The window goes first, so its screens are destroyed and their deferred deletes run while the
    // manual clock still exists.
    window_.reset();
    UiTest::processDeferredDeletes();
    clock_.reset();
    home_.reset();
}

// A is the stack's root, so it appears once. Pushing and popping B without animation makes A
// disappear and appear again. The later view() and loadViewIfNeeded() calls must not rerun set-up.
// indexOf finds the first entries, so data precedes appearance and appearance precedes the first
// willAppear.
void ScreensTest::setUpStepsRunOnceDataFirst()
{
    auto *a = new Probe(QStringLiteral("A"), &log_);
    auto *nav = new QZBaseNavigationController(a);
    window_->setRootViewController(nav);
    auto *b = new BackProbe(QStringLiteral("B"), &log_);
    nav->pushViewController(b, false);
    nav->popViewController(false);
    a->view();
    a->loadViewIfNeeded();
    QCOMPARE(log_.count(QStringLiteral("A:data")), 1);
    QCOMPARE(log_.count(QStringLiteral("A:appearance")), 1);
    QVERIFY(log_.indexOf(QStringLiteral("A:data")) < log_.indexOf(QStringLiteral("A:appearance")));
    QVERIFY(log_.indexOf(QStringLiteral("A:appearance")) < log_.indexOf(QStringLiteral("A:willAppear")));
    QVERIFY(a->appearanceSawData);
    // Two: once when the stack entered the window, and once when B was popped.
    QCOMPARE(log_.count(QStringLiteral("A:willAppear")), 2);
}

// Each row names an operation, whether it is animated, the steps logged by the time the call
// returns, and the steps logged once the clock has run. Unanimated rows log everything inside the
// call, so their before list is empty. Presenting logs C:willAppear ahead of A:willDisappear, and
// dismissing logs C:didDisappear ahead of A:didAppear. The completion comes last in both.
void ScreensTest::appearanceSteps_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<bool>("animated");
    QTest::addColumn<QStringList>("before");  // steps as the call returns
    QTest::addColumn<QStringList>("after");   // steps once the transition has run
    QTest::newRow("push") << "push" << false << QStringList{} << QStringList{"A:willDisappear", "B:willAppear", "A:didDisappear", "B:didAppear"};
    QTest::newRow("push animated") << "push" << true << QStringList{"A:willDisappear", "B:willAppear"}
                                   << QStringList{"A:didDisappear", "B:didAppear"};
    QTest::newRow("pop") << "pop" << false << QStringList{} << QStringList{"B:willDisappear", "A:willAppear", "B:didDisappear", "A:didAppear"};
    QTest::newRow("pop animated") << "pop" << true << QStringList{"B:willDisappear", "A:willAppear"}
                                  << QStringList{"B:didDisappear", "A:didAppear"};
    QTest::newRow("present") << "present" << false << QStringList{}
                             << QStringList{"C:willAppear", "A:willDisappear", "C:didAppear", "A:didDisappear", "completion"};
    QTest::newRow("present animated") << "present" << true << QStringList{"C:willAppear", "A:willDisappear"}
                                      << QStringList{"C:didAppear", "A:didDisappear", "completion"};
    QTest::newRow("dismiss") << "dismiss" << false << QStringList{}
                             << QStringList{"A:willAppear", "C:willDisappear", "C:didDisappear", "A:didAppear", "completion"};
    QTest::newRow("dismiss animated") << "dismiss" << true << QStringList{"A:willAppear", "C:willDisappear"}
                                      << QStringList{"C:didDisappear", "A:didAppear", "completion"};
}

void ScreensTest::appearanceSteps()
{
    QFETCH(QString, operation);
    QFETCH(bool, animated);
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);

    // B and C are held by QPointer so the end of the slot can tell whether they were destroyed.
    // "pop" first pushes B and "dismiss" first presents C, both without animation. The log is then
    // cleared, so only the operation under test is compared.
    auto *a = new Probe(QStringLiteral("A"), &log_);
    auto *nav = new QZBaseNavigationController(a);
    window_->setRootViewController(nav);
    QPointer<BackProbe> b = new BackProbe(QStringLiteral("B"), &log_);
    QPointer<Probe> c = new Probe(QStringLiteral("C"), &log_);
    if (operation == QLatin1String("pop"))
        nav->pushViewController(b, false);
    if (operation == QLatin1String("dismiss"))
        QVERIFY(a->presentViewController(c, false));
    log_.clear();

    auto completion = [this] { log_ << QStringLiteral("completion"); };
    if (operation == QLatin1String("push"))
        nav->pushViewController(b, animated);
    else if (operation == QLatin1String("pop"))
        QCOMPARE(nav->popViewController(animated), b.data());
    else if (operation == QLatin1String("present"))
        QVERIFY(a->presentViewController(c, animated, completion));
    else
        a->dismissViewController(animated, completion);

    // At 0.2 s the transition has not ended, so only the will steps show. By 0.5 s in all it has,
    // and the did steps and the completion follow.
    if (animated) {
        QCOMPARE(appearanceOnly(log_), before);
        clock().advance(0.2);
        QCOMPARE(appearanceOnly(log_), before);
        clock().advance(0.3);
        QCOMPARE(appearanceOnly(log_), before + after);
    } else {
        // Without animation, the whole sequence is logged before the call returns.
        QCOMPARE(appearanceOnly(log_), after);
    }
    // The screen that left is destroyed; the one that stays is in the window.
    UiTest::processDeferredDeletes();
    if (operation == QLatin1String("pop"))
        QVERIFY(!b);
    if (operation == QLatin1String("dismiss")) {
        QVERIFY(!c);
        QVERIFY(!nav->presentedViewController());
    }
    if (operation == QLatin1String("present")) {
        QCOMPARE(a->presentedViewController(), c.data());
        // The presenting side is the stack that holds A, not A itself, yet A still reports C as
        // what it presents.
        QCOMPARE(c->presentingViewController(), nav);
        QVERIFY(c->isVisible());
        // The presented screen covers the stack, which is hidden.
        QVERIFY(!nav->isVisible());
    }
    if (operation == QLatin1String("push")) {
        QCOMPARE(nav->topViewController(), b.data());
        // B sits below the 64-point bar on the 375 x 667 window, so its height is 667 - 64 = 603.
        QCOMPARE(b->geometry(), QRect(0, 64, 375, 667 - 64));
    }
    // Screens made for a row but never placed (no parent widget), such as C in a push row, are
    // deleted here. Destroyed ones read as null through their QPointer and are skipped.
    for (ViewController *unused : {static_cast<ViewController *>(b.data()), static_cast<ViewController *>(c.data())})
        if (unused && !unused->parentWidget())
            delete unused;
}

// C's stack is still animating in when D is offered. The refusal returns false with a warning and
// skips the completion, and D is later destroyed without its set-up ever running.
void ScreensTest::secondPresentationIsRefused()
{
    auto *a = new Probe(QStringLiteral("A"), &log_);
    window_->setRootViewController(new QZBaseNavigationController(a));
    auto *first = new QZBaseNavigationController(new Probe(QStringLiteral("C"), &log_));
    QVERIFY(a->presentViewController(first, true));
    QPointer<Probe> second = new Probe(QStringLiteral("D"), &log_);
    // The warning is declared as expected before the call that logs it.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Refused to present .*already presents"));
    bool completed = false;
    QVERIFY(!a->presentViewController(second, false, [&] { completed = true; }));
    QVERIFY(!completed);
    // Running the clock and flushing deferred deletes is what lets the refused D be destroyed.
    clock().advance(1);
    UiTest::processDeferredDeletes();
    QVERIFY(!second);
    QCOMPARE(a->presentedViewController(), first);
    QVERIFY(!log_.contains(QStringLiteral("D:data")));
    // Once the first has gone, presenting works again.
    a->dismissViewController(false);
    QVERIFY(a->presentViewController(new Probe(QStringLiteral("E"), &log_), false));
}

void ScreensTest::presentedStackDismissesItselfFromInside()
{
    // A screen two deep in a presented stack asks for dismissal. The whole flow stack goes, its
    // completion runs once within 0.5 s, and A is showing again.
    auto *a = new Probe(QStringLiteral("A"), &log_);
    window_->setRootViewController(new QZBaseNavigationController(a));
    auto *inner = new BackProbe(QStringLiteral("B"), &log_);
    QPointer<QZBaseNavigationController> flow = new QZBaseNavigationController(inner);
    QVERIFY(a->presentViewController(flow, false));
    auto *deeper = new BackProbe(QStringLiteral("D"), &log_);
    flow->pushViewController(deeper, false);
    // A screen deep in a presented stack closes the whole stack, as a flagged back action does.
    int completions = 0;
    deeper->dismissViewController(true, [&] { ++completions; });
    clock().advance(0.5);
    UiTest::processDeferredDeletes();
    QVERIFY(!flow);
    QCOMPARE(completions, 1);
    QVERIFY(a->isAppeared());
    // Nothing left to dismiss: the completion still runs, once.
    a->dismissViewController(true, [&] { ++completions; });
    QCOMPARE(completions, 2);
}

void ScreensTest::replacingTheRootDestroysItsWholeWorld()
{
    // Builds the old world: the root stack, C presented over A, a prompt configured with C, and a
    // callback scheduled on A for 1 s later.
    QPointer<Probe> a = new Probe(QStringLiteral("A"), &log_);
    QPointer<QZBaseNavigationController> nav = new QZBaseNavigationController(a);
    window_->setRootViewController(nav);
    QPointer<Probe> c = new Probe(QStringLiteral("C"), &log_);
    QVERIFY(a->presentViewController(c, false));
    QPointer<QZWarmPromptView> prompt = QZWarmPromptView::initWithNib();
    prompt->configWarmPromptViewWithDelegate(nullptr, c);
    bool fired = false;
    after(1.0, a, [&] { fired = true; });
    log_.clear();

    QPointer<Probe> x = new Probe(QStringLiteral("X"), &log_);
    window_->setRootViewController(x);
    // Only C, the screen on top, logs leaving. A was already covered, so it logs nothing.
    QCOMPARE(appearanceOnly(log_), (QStringList{"C:willDisappear", "C:didDisappear", "X:willAppear", "X:didAppear"}));
    QCOMPARE(window_->rootViewController(), x.data());
    QVERIFY(window_->layers().isEmpty());
    // Two seconds is past the callback's 1 s delay, and the callback must still not have run.
    clock().advance(2);
    QVERIFY(!fired);
    // The old screens, the stack and the prompt are all destroyed once deferred deletes run, and X
    // fills the whole window.
    UiTest::processDeferredDeletes();
    QVERIFY(!a);
    QVERIFY(!nav);
    QVERIFY(!c);
    QVERIFY(!prompt);
    QVERIFY(x->isVisible());
    QCOMPARE(x->geometry(), window_->rect());
}

void ScreensTest::edgeSwipeLeavesBackScreenOnce()
{
    auto *a = new Probe(QStringLiteral("A"), &log_);
    auto *nav = new QZBaseNavigationController(a);
    window_->setRootViewController(nav);
    auto *b = new BackProbe(QStringLiteral("B"), &log_);
    nav->pushViewController(b, false);
    // One swipe with many moves pops once, as one tap on the back item does.
    UiTest::drag(window_.get(), QPoint(2, 300), QPoint(200, 310), 20);
    QCOMPARE(b->backTaps, 1);
    clock().advance(0.5);
    QCOMPARE(nav->viewControllers().size(), 1);

    auto *c = new BackProbe(QStringLiteral("C"), &log_);
    nav->pushViewController(c, false);
    // The back item is found by its object name. Tapping it counts one tap on C and leaves only A
    // on the stack.
    QVERIFY(UiTest::click(UiTest::find(window_.get(), QStringLiteral("leftBarButton"))));
    QCOMPARE(c->backTaps, 1);
    clock().advance(0.5);
    QCOMPARE(nav->viewControllers(), (QList<ViewController *>{a}));
}

void ScreensTest::leavingIsKnownFromItsFirstStep_data()
{
    QTest::addColumn<QString>("how");
    // leaves is true where B is removed from its stack or its world, and false where B is only
    // covered and stays.
    QTest::addColumn<bool>("leaves");
    QTest::newRow("popped") << "pop" << true;
    QTest::newRow("popped to the root from above it") << "popToRoot" << true;
    QTest::newRow("its presented stack dismissed") << "dismiss" << true;
    QTest::newRow("the window's root replaced") << "root" << true;
    QTest::newRow("covered by a pushed screen") << "push" << false;
    QTest::newRow("covered by a presented screen") << "present" << false;
}

void ScreensTest::leavingIsKnownFromItsFirstStep()
{
    QFETCH(QString, how);
    QFETCH(bool, leaves);
    // B, with a child screen C holding a label, on the root stack or in a stack presented over it.
    auto *a = new Probe(QStringLiteral("A"), &log_);
    auto *rootStack = new QZBaseNavigationController(a);
    window_->setRootViewController(rootStack);
    auto *b = new BackProbe(QStringLiteral("B"), &log_);
    auto *c = new Probe(QStringLiteral("C"), &log_);
    // C is added as B's child screen and parented to B's widget, so the label belongs to B's
    // screen. The guard watches that label.
    b->addChildViewController(c);
    c->setParent(b);
    auto *label = new QLabel(c);
    // For "dismiss", B is the root of a stack presented over A. Otherwise B is pushed on the root
    // stack.
    if (how == QLatin1String("dismiss"))
        QVERIFY(a->presentViewController(new QZBaseNavigationController(b), false));
    else
        rootStack->pushViewController(b, false);
    // The guard converts to true while its label's screen has not left. Before anything moves,
    // neither B nor C has left and the guard is true.
    const ScreenGuard guard(label);
    QVERIFY(!b->hasLeft() && !c->hasLeft() && guard);

    if (how == QLatin1String("pop"))
        rootStack->popViewController(true);
    else if (how == QLatin1String("popToRoot")) {
        // D is pushed without animation above B, so popping to the root removes both.
        rootStack->pushViewController(new Probe(QStringLiteral("D"), &log_), false);
        rootStack->popToRootViewController(true);
    } else if (how == QLatin1String("dismiss"))
        b->dismissViewController(true);
    else if (how == QLatin1String("root"))
        window_->setRootViewController(new Probe(QStringLiteral("X"), &log_));
    else if (how == QLatin1String("push"))
        rootStack->pushViewController(new Probe(QStringLiteral("D"), &log_), true);
    else
        QVERIFY(b->presentViewController(new Probe(QStringLiteral("D"), &log_), true));

    // From the first step of the transition to its end, and after.
    for (double step : {0.0, 0.1, 1.0}) {
        // The advances add up to 0, 0.1 and then 1.1 s. The first check runs with no time passed,
        // so the answer must already hold as the operation's call returns.
        clock().advance(step);
        QCOMPARE(b->hasLeft(), leaves);
        QCOMPARE(c->hasLeft(), leaves);
        QCOMPARE(bool(guard), !leaves);
    }
    // After deferred deletes, the guard keeps the same answer.
    UiTest::processDeferredDeletes();
    QCOMPARE(bool(guard), !leaves);
}

void ScreensTest::backActionOfAScreenOnItsWayOutPopsNothingMore()
{
    // Builds the stack A, B, C with C on top, all pushed without animation.
    auto *a = new Probe(QStringLiteral("A"), &log_);
    auto *nav = new QZBaseNavigationController(a);
    window_->setRootViewController(nav);
    auto *b = new Probe(QStringLiteral("B"), &log_);
    nav->pushViewController(b, false);
    auto *c = new BackProbe(QStringLiteral("C"), &log_);
    nav->pushViewController(c, false);
    // Two late calls of the back action (a reply, a push): the second comes during the pop.
    c->clickBackBtn();
    clock().advance(0.1);
    c->clickBackBtn();
    clock().advance(1);
    QCOMPARE(c->backTaps, 2);
    QCOMPARE(nav->viewControllers(), (QList<ViewController *>{a, b}));
}

void ScreensTest::edgeSwipeOnlyFromTheEdgeAndNotOnTableScreens_data()
{
    // Both rows expect no pop. One is a plain back screen swiped from x = 120, away from the edge.
    // The other is a table back screen swiped from the edge at x = 2.
    QTest::addColumn<bool>("table");
    QTest::addColumn<int>("startX");
    QTest::newRow("back screen, from the middle") << false << 120;
    QTest::newRow("table back screen, from the edge") << true << 2;
}

void ScreensTest::edgeSwipeOnlyFromTheEdgeAndNotOnTableScreens()
{
    QFETCH(bool, table);
    QFETCH(int, startX);
    auto *nav = new QZBaseNavigationController(new Probe(QStringLiteral("A"), &log_));
    window_->setRootViewController(nav);
    // top and taps point at whichever probe the row builds, so the checks below read the right
    // counter.
    ViewController *top = nullptr;
    int *taps = nullptr;
    if (table) {
        auto *t = new BackTableProbe(QStringLiteral("T"), &log_);
        top = t;
        taps = &t->backTaps;
    } else {
        auto *b = new BackProbe(QStringLiteral("B"), &log_);
        top = b;
        taps = &b->backTaps;
    }
    nav->pushViewController(top, false);
    // Moves 200 points right with 5 points of drift in 10 moves. After 0.5 s no back tap is
    // counted and the pushed screen is still on top.
    UiTest::drag(window_.get(), QPoint(startX, 300), QPoint(startX + 200, 305), 10);
    clock().advance(0.5);
    QCOMPARE(*taps, 0);
    QCOMPARE(nav->topViewController(), top);
}

void ScreensTest::navigationDelegateHearsEveryShownScreen()
{
    WillShowRecorder recorder;
    auto *a = new Probe(QStringLiteral("A"), &log_);
    auto *nav = new QZBaseNavigationController(a);
    // The delegate is set before the stack enters the window, so A's first showing is recorded
    // too, unanimated.
    nav->setDelegate(&recorder);
    window_->setRootViewController(nav);
    nav->pushViewController(new BackProbe(QStringLiteral("B"), &log_), true);
    clock().advance(0.5);
    nav->pushViewController(new BackProbe(QStringLiteral("C"), &log_), false);
    // The stack is A, B, C, with C pushed without animation. Popping to the root with animation
    // records "A animated", giving A, B animated, C, A animated.
    nav->popToRootViewController(true);
    clock().advance(0.5);
    QCOMPARE(recorder.shown, (QStringList{"A", "B animated", "C", "A animated"}));
    QCOMPARE(nav->viewControllers().size(), 1);
}

void ScreensTest::barLookAndScreenPlacement()
{
    auto *a = new Probe(QStringLiteral("A"), &log_);
    auto *nav = new QZBaseNavigationController(a);
    window_->setRootViewController(nav);
    auto *b = new BackProbe(QStringLiteral("个人信息"), &log_);
    nav->pushViewController(b, false);
    // Checks the shared bar look: opaque, the title and button colours and font pixel sizes, and a
    // 1 x 64 background image whose bottom row, y = 63, is grey 231.
    const auto &look = NavigationBar::appearance();
    QVERIFY(!look.translucent);
    QCOMPARE(look.titleColor, QColor(51, 51, 51));
    QCOMPARE(look.titleFont.pixelSize(), 20);
    QCOMPARE(look.buttonTitleColor, QColor(51, 51, 51));
    QCOMPARE(look.buttonFont.pixelSize(), 15);
    QCOMPARE(look.backgroundImage.size(), QSize(1, 64));
    QCOMPARE(look.backgroundImage.toImage().pixelColor(0, 63), QColor(231, 231, 231));
    // The title label shows the pushed B's title, and B starts at the bar's 64-point bottom.
    auto *title = UiTest::find<QLabel>(window_.get(), QStringLiteral("navigationTitle"));
    QVERIFY(title);
    QCOMPARE(title->text(), QStringLiteral("个人信息"));
    QCOMPARE(nav->navigationBar()->height(), 64);
    QCOMPARE(b->geometry().top(), 64);
    // The back item: a 64 x 44 button, its 18 x 18 image at its left edge, centred vertically.
    auto *back = UiTest::find(window_.get(), QStringLiteral("leftBarButton"));
    QVERIFY(back && back->isVisible());
    QCOMPARE(back->size(), QSize(64, 44));
    auto *image = UiTest::find<QLabel>(back, QStringLiteral("barButtonImage"));
    // y = 13 centres the 18-point image in the 44-point button: (44 - 18) / 2 = 13.
    QCOMPARE(image->geometry(), QRect(0, 13, 18, 18));
    QVERIFY(!image->pixmap().isNull());
    // Colours as the window shows them.
    const QImage shot = window_->snapshot();
    // The snapshot is in pixels at scale 2, so 375 x 667 points become 750 x 1334.
    QCOMPARE(shot.size(), QSize(750, 1334));
    // Pixel (600, 90) is point (300, 45), inside the 64-point bar. Pixel (375, 800) is point
    // (187.5, 400), on B's screen.
    QCOMPARE(shot.pixelColor(600, 90), QColor(231, 231, 231));
    QCOMPARE(shot.pixelColor(375, 800), QColor(238, 238, 238));
}

void ScreensTest::replacingWhatTheRootPresents_data()
{
    // In one row the earlier pop-up is fully shown. In the other, its animated dismissal has just
    // begun.
    QTest::addColumn<bool>("earlierLeavingAnimated");
    QTest::newRow("earlier pop-up on show") << false;
    QTest::newRow("earlier pop-up already closing") << true;
}

// A new order's pop-up replaces whatever the root presents: dismissed without animation, then the
// new one presented, animated, once the dismissal is done.
void ScreensTest::replacingWhatTheRootPresents()
{
    QFETCH(bool, earlierLeavingAnimated);
    auto *root = new Probe(QStringLiteral("R"), &log_);
    window_->setRootViewController(root);
    QPointer<QZBaseNavigationController> earlier = new QZBaseNavigationController(new Probe(QStringLiteral("P1"), &log_));
    QVERIFY(root->presentViewController(earlier, true));
    clock().advance(0.5);
    if (earlierLeavingAnimated)
        earlier->dismissViewController(true); // the driver closed it a moment ago

    auto *next = new QZBaseNavigationController(new Probe(QStringLiteral("P2"), &log_));
    bool presented = false;
    auto present = [&] { presented = root->presentViewController(next, true); };
    // While the root presents something, the earlier pop-up is dismissed without animation and the
    // new one is presented from that completion. Either way, presented must be true before the
    // clock moves, so the completion runs inside the call.
    if (root->presentedViewController())
        root->dismissViewController(false, present);
    else
        present();
    QVERIFY(presented);
    clock().advance(0.5);
    UiTest::processDeferredDeletes();
    QVERIFY(!earlier);
    QCOMPARE(root->presentedViewController(), next);
    QVERIFY(next->topViewController()->isAppeared());
    // P1 logs didDisappear exactly once, even in the row where an animated dismissal was already
    // under way.
    QCOMPARE(log_.count(QStringLiteral("P1:didDisappear")), 1);
}

void ScreensTest::popUpHidesBarAndStatusBarWhileOnTop()
{
    // As the new-order pop-up does: no bar and no status bar while it shows.
    class PopUp : public Probe {
    public:
        using Probe::Probe;
        // Reports true, so the window hides its status bar while this screen is on top.
        bool prefersStatusBarHidden() const override { return true; }

    protected:
        // Hides its stack's bar as it starts appearing and shows it again as it starts leaving,
        // with the same animated flag both times.
        void viewWillAppear(bool animated) override
        {
            Probe::viewWillAppear(animated);
            navigationController()->setNavigationBarHidden(true, animated);
        }
        void viewWillDisappear(bool animated) override
        {
            Probe::viewWillDisappear(animated);
            navigationController()->setNavigationBarHidden(false, animated);
        }
    };
    auto *a = new Probe(QStringLiteral("A"), &log_);
    window_->setRootViewController(new QZBaseNavigationController(a));
    QVERIFY(!window_->isStatusBarHidden());
    auto *popUp = new PopUp(QStringLiteral("P"), &log_);
    auto *stack = new QZBaseNavigationController(popUp);
    QVERIFY(a->presentViewController(stack, true));
    clock().advance(0.5);
    QVERIFY(window_->isStatusBarHidden());
    QVERIFY(stack->isNavigationBarHidden());
    QVERIFY(!stack->navigationBar()->isVisible());
    // With no bar, the pop-up fills the whole window.
    QCOMPARE(popUp->geometry(), window_->rect());
    // Sliding out, it shows its bar again, with the screen below it, from the next frame on.
    popUp->dismissViewController(true);
    // One pass of the event loop, with no clock advance, is enough for the bar to show and the
    // pop-up to move down by NavigationBar::kHeight.
    QCoreApplication::processEvents();
    QVERIFY(stack->navigationBar()->isVisible());
    QCOMPARE(popUp->geometry().top(), NavigationBar::kHeight);
    clock().advance(0.5);
    // Once the slide-out has run, the status bar shows again.
    QVERIFY(!window_->isStatusBarHidden());

    // Replaced at once by another pop-up, as a new order does: the old one leaves without a trace.
    auto *next = new PopUp(QStringLiteral("Q"), &log_);
    QVERIFY(a->presentViewController(new QZBaseNavigationController(new PopUp(QStringLiteral("P2"), &log_)), true));
    clock().advance(0.5);
    // old holds the P2 stack. The completion captures a and next by value and presents next's
    // stack once the unanimated dismissal is done.
    QPointer<ViewController> old = a->presentedViewController();
    a->dismissViewController(false, [a, next] { a->presentViewController(new QZBaseNavigationController(next), true); });
    // The old stack is hidden during the call, and P2 logs one didDisappear.
    QVERIFY(old && !old->isVisible());
    QCOMPARE(log_.count(QStringLiteral("P2:didDisappear")), 1);
    clock().advance(0.5);
    // Posted deferred deletes are delivered directly. After that, old is gone, Q fills the window,
    // and the status bar is hidden again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!old);
    QVERIFY(next->isVisible());
    QCOMPARE(next->geometry(), window_->rect());
    QVERIFY(window_->isStatusBarHidden());
}

// A stack whose bar stays hidden builds none; shown later, the bar carries the top screen's title
// and the back item, and the screen moves below it.
void ScreensTest::barHiddenFromTheStartIsBuiltWhenFirstShown()
{
    auto *a = new Probe(QStringLiteral("A"), &log_);
    window_->setRootViewController(new QZBaseNavigationController(a));
    auto *first = new BackProbe(QStringLiteral("第一"), &log_);
    auto *stack = new QZBaseNavigationController(first);
    // The bar is hidden before the stack is presented. After the push, no NavigationBar child
    // exists at all, and the second screen starts at y = 0.
    stack->setNavigationBarHidden(true);
    QVERIFY(a->presentViewController(stack, false));
    auto *second = new BackProbe(QStringLiteral("第二"), &log_);
    stack->pushViewController(second, false);
    clock().advance(0.5);
    QVERIFY(!stack->findChild<NavigationBar *>());
    QCOMPARE(second->geometry().top(), 0);

    // Showing the bar builds it. It is the stack's own bar, carries the top screen's title, and
    // moves that screen down to y = 64.
    stack->setNavigationBarHidden(false);
    auto *bar = stack->findChild<NavigationBar *>();
    QVERIFY(bar && bar->isVisible());
    QCOMPARE(bar, stack->navigationBar());
    QCOMPARE(bar->titleLabel()->text(), QStringLiteral("第二"));
    QCOMPARE(second->geometry().top(), 64);
    // The bar's back item pops to the first screen, and the title follows.
    QVERIFY(UiTest::click(UiTest::find(bar, QStringLiteral("leftBarButton"))));
    clock().advance(0.5);
    QCOMPARE(stack->topViewController(), first);
    QCOMPARE(bar->titleLabel()->text(), QStringLiteral("第一"));
}

void ScreensTest::windowsComeAndGoInOneProcess()
{
    // The fixture's window is released so that each round's new window becomes the key window and
    // the overlay's host.
    window_.reset();
    for (int i = 0; i < 3; ++i) {
        auto window = std::make_unique<PhoneWindow>();
        QVERIFY(UiTest::showWindow(window.get()));
        QCOMPARE(PhoneWindow::keyWindow(), window.get());
        QCOMPARE(StatusOverlay::shared().host(), window.get());
        auto *a = new Probe(QStringLiteral("A"), &log_);
        auto *nav = new QZBaseNavigationController(a);
        window->setRootViewController(nav);
        // Leaves a push, a presentation, an alert and a loading message all 0.1 s into their run
        // when the window is destroyed.
        nav->pushViewController(new BackProbe(QStringLiteral("B"), &log_), true);
        a->presentViewController(new Probe(QStringLiteral("C"), &log_), true);
        auto *alert = new AlertController(QStringLiteral("提示"), QStringLiteral("消息"));
        alert->addAction(QStringLiteral("确定"));
        QVERIFY(alert->show());
        StatusOverlay::shared().showLoading(QStringLiteral("正在加载..."));
        clock().advance(0.1);
        window.reset();
        UiTest::processDeferredDeletes();
        // Destroying the window clears the key window and the overlay's host, and leaves the
        // keyboard hidden.
        QVERIFY(!PhoneWindow::keyWindow());
        QVERIFY(!StatusOverlay::shared().host());
        QVERIFY(!Keyboard::shared().isVisible());
        // The shared overlay is dismissed and the clock is run on before the next round.
        StatusOverlay::shared().dismiss();
        clock().advance(1);
    }
}

void ScreensTest::messageHoldsOffALoadingForItsMinimumTime_data()
{
    QTest::addColumn<double>("loadingAt");
    // Times are seconds after the success message appeared. In the first row, the loading runs
    // from 0.3 to 0.6, inside the 1 s minimum: the message stays, input is blocked only while the
    // loading is pending, and everything hides at 1.7.
    QTest::addColumn<double>("loadingEndsAt");
    // "<seconds after the message appeared> <what the overlay shows> <whether it takes the taps>"
    QTest::addColumn<QStringList>("seen");
    // The message stays 1.7 s, at least 1 s; it does not take taps itself (no mask).
    QTest::newRow("loading ends while it waits")
        << 0.3 << 0.6 << QStringList{"0.2 success free", "0.5 success blocked", "1.2 success free", "1.69 success free",
                                     "1.71 hidden free"};
    // The loading runs from 0.3 to 2.5: the message shows until 1 s, then the loading takes over
    // until it ends.
    QTest::newRow("loading outlasts the minimum")
        << 0.3 << 2.5 << QStringList{"0.99 success blocked", "1.01 loading blocked", "2.0 loading blocked",
                                     "2.51 hidden free"};
    // The loading starts at 1.2, past the minimum: the message shows until then, the loading from
    // 1.2 to 1.5, and then nothing.
    QTest::newRow("loading after the minimum")
        << 1.2 << 1.5 << QStringList{"1.1 success free", "1.21 loading blocked", "1.51 hidden free"};
}

void ScreensTest::messageHoldsOffALoadingForItsMinimumTime()
{
    QFETCH(double, loadingAt);
    QFETCH(double, loadingEndsAt);
    QFETCH(QStringList, seen);
    // The overlay is shared across tests, so the scope guard dismisses it and restores its default
    // mask however the slot ends.
    StatusOverlay &overlay = StatusOverlay::shared();
    const StatusOverlay::Mask mask = overlay.defaultMask();
    const auto restore = qScopeGuard([&] {
        overlay.dismiss();
        overlay.setDefaultMask(mask);
    });
    overlay.setDefaultMask(StatusOverlay::Mask::None);
    // The minimum is 1 s, and the 20-character message's display duration is asserted to be 1.7 s.
    overlay.setMinimumDismissTime(1.0);
    overlay.showSuccess(QString("已").repeated(20));
    QCOMPARE(overlay.displayDuration(overlay.text()), 1.7);

    double now = 0;
    // now is the time elapsed since the message appeared. advanceTo moves the clock by the
    // difference, e.g. from 0.2 to 0.5 by 0.3.
    const auto advanceTo = [&](double t) {
        clock().advance(t - now);
        now = t;
    };
    for (const QString &entry : seen) {
        const QStringList parts = entry.split(' ');
        const double at = parts.at(0).toDouble();
        // A loading start or end that falls in (now, at] is applied at its own time first. For
        // entry "0.5" in the first row, the loading starts at 0.3 before the clock reaches 0.5.
        if (loadingAt <= at && loadingAt > now) {
            advanceTo(loadingAt);
            overlay.showLoading(QStringLiteral("正在加载..."));
        }
        if (loadingEndsAt <= at && loadingEndsAt > now) {
            advanceTo(loadingEndsAt);
            overlay.dismissLoading();
        }
        advanceTo(at);
        // Any mode other than these three prints as "error".
        const QString shown = overlay.mode() == StatusOverlay::Mode::Success   ? "success"
                              : overlay.mode() == StatusOverlay::Mode::Loading ? "loading"
                              : overlay.mode() == StatusOverlay::Mode::Hidden  ? "hidden"
                                                                               : "error";
        // The expected line is rebuilt from the entry's own time text, so "1.69" compares as
        // written.
        QCOMPARE(QString("%1 %2 %3").arg(parts.at(0), shown, overlay.blocksInput() ? "blocked" : "free"), entry);
        // The overlay's view is found in the window by object name and is visible exactly when the
        // mode is not hidden.
        QWidget *view = UiTest::find(window_.get(), QStringLiteral("statusOverlay"));
        QCOMPARE(view->isVisible(), shown != "hidden");
        // The view takes the taps exactly when the overlay says it does.
        QCOMPARE(view->isVisible() && !view->testAttribute(Qt::WA_TransparentForMouseEvents), overlay.blocksInput());
    }
}

void ScreensTest::screenSizeClasses_data()
{
    // text is "width x height @ scale" in points, and pixels are points times the scale: 414 x 736
    // @ 3 gives 1242 x 2208. Without a scale, the pixel size equals the point size, 375 x 667,
    // which has no class. 360 x 640 @ 3 is valid but has no class. Spaces and a capital X are
    // accepted, while words, scale 9 and 37 x 66 are rejected.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QSize>("pixels");
    QTest::addColumn<int>("sizeClass");
    QTest::newRow("default phone") << "375x667@2" << true << QSize(750, 1334) << int(ScreenSizeClass::Pixels750x1334);
    QTest::newRow("small old phone") << "320x480@2" << true << QSize(640, 960) << int(ScreenSizeClass::Pixels640x960);
    QTest::newRow("four inch") << "320x568@2" << true << QSize(640, 1136) << int(ScreenSizeClass::Pixels640x1136);
    QTest::newRow("large at scale 3") << "414x736@3" << true << QSize(1242, 2208) << int(ScreenSizeClass::Pixels1242x2208);
    QTest::newRow("no scale given") << "375x667" << true << QSize(375, 667) << int(ScreenSizeClass::None);
    QTest::newRow("other size") << "360x640@3" << true << QSize(1080, 1920) << int(ScreenSizeClass::None);
    QTest::newRow("spaces and capital X") << " 375 X 667 @ 2 " << true << QSize(750, 1334) << int(ScreenSizeClass::Pixels750x1334);
    QTest::newRow("words") << "phone" << false << QSize() << int(ScreenSizeClass::None);
    QTest::newRow("absurd scale") << "375x667@9" << false << QSize() << int(ScreenSizeClass::None);
    QTest::newRow("too small") << "37x66@2" << false << QSize() << int(ScreenSizeClass::None);
}

void ScreensTest::screenSizeClasses()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QSize, pixels);
    QFETCH(int, sizeClass);
    const auto screen = PhoneScreen::fromText(text);
    // fromText yields an optional, and rejected texts stop after this check.
    QCOMPARE(screen.has_value(), valid);
    if (!valid)
        return;
    QCOMPARE(screen->pixelSize(), pixels);
    QCOMPARE(int(screen->sizeClass()), sizeClass);
    // The class worked out from the pixels alone matches the screen's own.
    QCOMPARE(int(PhoneScreen::sizeClassForPixels(pixels)), sizeClass);
    // A window made on that screen has its size in points.
    PhoneWindow window(*screen);
    QCOMPARE(window.size(), screen->size());
    // The snapshot is in pixels, so it matches the row's pixel size.
    QCOMPARE(window.snapshot().size(), pixels);
}

QTEST_MAIN(ScreensTest)
#include "tst_screens.moc"
