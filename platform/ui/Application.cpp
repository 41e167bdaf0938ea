/*
 * Keeps one process-wide application object in step with its main window and reports each change
 * to the delegate. After launch, an event filter on the main window and on each added own window,
 * the platform window's signals and focus-window changes all call scheduleFollow. scheduleFollow
 * merges a burst of these into one queued followWindow. followWindow works out the target state
 * from the window's visibility and focus, the app's own windows, a one-pass settling delay and
 * whether the window was ever active. setApplicationState then walks to that state one step at a
 * time. reset undoes the hooks and flags so a test can launch again.
 */
#include "Application.h"

#include "PhoneWindow.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QEvent>
#include <QLoggingCategory>
#include <QWindow>
#include <algorithm>

Q_LOGGING_CATEGORY(lcApplication, "ouxun.application", QtInfoMsg)

Application &Application::shared()
{
    // Built on the first call and kept in a static pointer, so every caller shares one object.
    static Application *application = new Application;
    return *application;
}

Application::Application() = default;

void Application::launch(PhoneWindow *window, const QVariantMap &launchOptions)
{
    // A second launch runs no delegate step again; only reset clears launched_.
    if (launched_) {
        qCWarning(lcApplication) << "the app is launched already";
        return;
    }
    launched_ = true;
    terminated_ = false;
    // A unique connection, so launching again after reset still ends in one termination call per
    // quit.
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &Application::terminate,
                Qt::UniqueConnection);
    state_ = State::Inactive;
    // Cleared so a freshly shown window counts as in front until it has held the focus and lost
    // it.
    windowWasActive_ = false;
    window_ = window;
    // The bare title is kept so each badge change rebuilds the title instead of stacking prefixes.
    if (window_)
        baseTitle_ = window_->windowTitle();
    // The booleans both launch steps return are ignored here.
    if (delegate_)
        delegate_->applicationWillFinishLaunching(this, launchOptions);
    if (delegate_)
        delegate_->applicationDidFinishLaunching(this, launchOptions);
    if (window_) {
        window_->makeKeyAndVisible();
        // Following starts only after the window is shown, so the first follow sees it visible.
        setFollowsWindow(true);
    }
}

Application::State Application::stateOfWindow(const PhoneWindow *window)
{
    // A null, hidden or minimised window is Background whatever its focus.
    if (!window || !window->isVisible() || window->isMinimized())
        return State::Background;
    // The platform window knows about the focus first (the widget side can lag after a hide).
    const QWindow *handle = window->windowHandle();
    const bool active = handle ? handle->isActive() : window->isActiveWindow();
    return active ? State::Active : State::Inactive;
}

void Application::setFollowsWindow(bool follows)
{
    // Setting the same value again returns early, so the filter and connections are never doubled.
    if (followsWindow_ == follows)
        return;
    followsWindow_ = follows;
    if (!window_)
        return;
    auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (follows) {
        window_->installEventFilter(this);
        watchHandle();
        // The focus moving between the app's own windows.
        if (gui)
            connect(gui, &QGuiApplication::focusWindowChanged, this, &Application::scheduleFollow, Qt::UniqueConnection);
        // Called directly rather than queued, so the state is correct as soon as launch returns.
        followWindow();
    } else {
        window_->removeEventFilter(this);
        // Drops every connection from the old platform window to this object.
        if (handle_)
            handle_->disconnect(this);
        handle_ = nullptr;
        if (gui)
            disconnect(gui, &QGuiApplication::focusWindowChanged, this, &Application::scheduleFollow);
    }
}

void Application::addOwnWindow(QWidget *window)
{
    // Destroyed windows are dropped first; the main window and duplicates are refused.
    ownWindows_.removeAll(nullptr);
    if (!window || window == window_.data() || ownWindows_.contains(window))
        return;
    ownWindows_.append(window);
    window->installEventFilter(this);
    // A destroyed own window may have held the focus, so the state is looked at again.
    connect(window, &QObject::destroyed, this, &Application::scheduleFollow);
}

bool Application::ownWindowIsActive() const
{
    for (const QPointer<QWidget> &own : ownWindows_) {
        if (!own || !own->isVisible() || own->isMinimized())
            continue;
        const QWindow *handle = own->windowHandle();
        if (handle ? handle->isActive() : own->isActiveWindow())
            return true;
    }
    return false;
}

bool Application::eventFilter(QObject *watched, QEvent *event)
{
    const auto isWatched = [watched](const QPointer<QWidget> &w) { return w == watched; };
    // Events are only observed and never consumed; the base filter decides what passes on.
    if (watched == window_ || std::any_of(ownWindows_.cbegin(), ownWindows_.cend(), isWatched)) {
        switch (event->type()) {
        case QEvent::WindowActivate:
        case QEvent::WindowDeactivate:
        case QEvent::ActivationChange:
        case QEvent::WindowStateChange:
        case QEvent::Show:
        case QEvent::Hide:
            // A show can create or replace the platform window, so its signals are re-hooked
            // before following.
            watchHandle();
            scheduleFollow();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void Application::watchHandle()
{
    QWindow *handle = window_ ? window_->windowHandle() : nullptr;
    if (handle == handle_)
        return;
    if (handle_)
        handle_->disconnect(this);
    handle_ = handle;
    if (!handle_)
        return;
    connect(handle_, &QWindow::activeChanged, this, &Application::scheduleFollow);
    connect(handle_, &QWindow::visibilityChanged, this, &Application::scheduleFollow);
    connect(handle_, &QWindow::windowStateChanged, this, &Application::scheduleFollow);
}

void Application::scheduleFollow()
{
    // A minimise comes as a focus loss and a state change: look once they are both in.
    if (followScheduled_)
        return;
    followScheduled_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before following so that followWindow, when settling, can queue one more
            // pass.
            followScheduled_ = false;
            followWindow();
        },
        Qt::QueuedConnection);
}

void Application::followWindow()
{
    if (!followsWindow_ || !window_ || terminated_)
        return;
    State state = stateOfWindow(window_);
    if (state == State::Active)
        windowWasActive_ = true;
    // Guidance and the like are the app too.
    if (state != State::Active && ownWindowIsActive())
        state = State::Active;
    // The focus going from one of the app's windows to another passes through none for a moment
    // (the one that had it hides before the other is activated): look again once the window
    // system has had its turn.
    const QWindow *focus = QGuiApplication::focusWindow();
    // Example: focus passes from the main window to a guidance window and for a moment no window
    // holds it. The first pass, Active to Inactive with no visible focus window, sets settling_
    // and retries. The second pass finds guidance active and stays Active. If nothing has the
    // focus by then, it accepts Inactive.
    if (state == State::Inactive && state_ == State::Active && (!focus || !focus->isVisible()) && !settling_) {
        settling_ = true;
        scheduleFollow();
        return;
    }
    settling_ = false;
    // A window shown in front that the desktop has not focused yet (some window managers hold
    // the focus back from new windows) is in front all the same: it is inactive only once it has
    // had the focus and lost it.
    if (state == State::Inactive && !windowWasActive_)
        state = State::Active;
    setApplicationState(state);
}

void Application::setApplicationState(State target)
{
    // Re-entry from a delegate step is queued, so the walk in progress ends before the newest
    // target is applied.
    if (changing_) {
        // A delegate step moved the window: the last word wins once this change is done.
        QMetaObject::invokeMethod(this, [this, target] { setApplicationState(target); }, Qt::QueuedConnection);
        return;
    }
    changing_ = true;
    // Example: Active to Background calls applicationWillResignActive, emits Inactive, then calls
    // applicationDidEnterBackground and emits Background. Going from Background to Active passes
    // through Inactive the same way.
    while (state_ != target) {
        switch (state_) {
        case State::Active:
            if (delegate_)
                delegate_->applicationWillResignActive(this);
            state_ = State::Inactive;
            break;
        case State::Inactive:
            if (target == State::Active) {
                state_ = State::Active;
                if (delegate_)
                    delegate_->applicationDidBecomeActive(this);
            } else {
                state_ = State::Background;
                if (delegate_)
                    delegate_->applicationDidEnterBackground(this);
            }
            break;
        case State::Background:
            if (delegate_)
                delegate_->applicationWillEnterForeground(this);
            state_ = State::Inactive;
            break;
        }
        // Every intermediate state is logged and emitted, not only the target.
        qCInfo(lcApplication).noquote() << "application state:" << QVariant::fromValue(state_).toString();
        emit applicationStateChanged(state_);
    }
    changing_ = false;
}

void Application::terminate()
{
    // Runs at most once per launch and never before one.
    if (terminated_ || !launched_)
        return;
    terminated_ = true;
    // followsWindow_ stays true, but followWindow returns early once terminated_ is set.
    if (window_)
        window_->removeEventFilter(this);
    if (handle_)
        handle_->disconnect(this);
    qCInfo(lcApplication) << "application will terminate";
    if (delegate_)
        delegate_->applicationWillTerminate(this);
}

void Application::setNetworkActivityIndicatorVisible(bool visible)
{
    if (networkActivity_ == visible)
        return;
    networkActivity_ = visible;
    emit networkActivityIndicatorVisibleChanged(visible);
}

void Application::setApplicationIconBadgeNumber(int number)
{
    // Negative numbers count as 0, which shows the bare title. For example, 3 with the title
    // "Mail" gives "(3) Mail".
    badge_ = qMax(0, number);
    updateTitle();
}

void Application::updateTitle()
{
    if (!window_)
        return;
    window_->setWindowTitle(badge_ > 0 ? QStringLiteral("(%1) %2").arg(badge_).arg(baseTitle_) : baseTitle_);
}

void Application::reset()
{
    if (window_)
        window_->removeEventFilter(this);
    // Own windows lose both the filter and their destroyed connection.
    for (const QPointer<QWidget> &own : std::as_const(ownWindows_)) {
        if (own) {
            own->removeEventFilter(this);
            own->disconnect(this);
        }
    }
    ownWindows_.clear();
    // The aboutToQuit connection is kept; launch's unique connection stops it from being doubled.
    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        disconnect(gui, &QGuiApplication::focusWindowChanged, this, &Application::scheduleFollow);
    if (handle_)
        handle_->disconnect(this);
    handle_ = nullptr;
    delegate_ = nullptr;
    window_ = nullptr;
    baseTitle_.clear();
    state_ = State::Inactive;
    launched_ = false;
    terminated_ = false;
    followsWindow_ = false;
    changing_ = false;
    followScheduled_ = false;
    settling_ = false;
    windowWasActive_ = false;
    badge_ = 0;
    networkActivity_ = false;
}
