#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

class PhoneWindow;
class QWidget;
class QWindow;
class Application;

// The application object's entry points, told as the app starts and moves between its states.
// Every operation is optional.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    virtual bool applicationWillFinishLaunching(Application *application, const QVariantMap &launchOptions)
    {
        Q_UNUSED(application);
        Q_UNUSED(launchOptions);
        return true;
    }
    virtual bool applicationDidFinishLaunching(Application *application, const QVariantMap &launchOptions)
    {
        Q_UNUSED(application);
        Q_UNUSED(launchOptions);
        return true;
    }
    virtual void applicationWillResignActive(Application *application) { Q_UNUSED(application); }
    virtual void applicationDidEnterBackground(Application *application) { Q_UNUSED(application); }
    virtual void applicationWillEnterForeground(Application *application) { Q_UNUSED(application); }
    virtual void applicationDidBecomeActive(Application *application) { Q_UNUSED(application); }
    virtual void applicationWillTerminate(Application *application) { Q_UNUSED(application); }
};

// The app as the platform sees it: launched once, then active while its window is in front,
// inactive while the window is shown but has lost the focus, and in the background while the window
// is minimised or hidden. A new window counts as in front until it has had the focus and lost it.
// Windows of the phone's own services that open beside the app's window (turn-by-turn guidance)
// are part of the app: while one of them has the focus the app stays active. Each change of state
// reaches the delegate through the same steps as on the phone (active -> inactive -> background and
// back through inactive). Tests set the state directly.
class Application : public QObject {
    Q_OBJECT
public:
    enum class State { Active = 0, Inactive = 1, Background = 2 };
    Q_ENUM(State)

    static Application &shared();

    void setDelegate(ApplicationDelegate *delegate) { delegate_ = delegate; }
    ApplicationDelegate *delegate() const { return delegate_; }

    // Starts the app: the two launch steps of the delegate with the options, then the window shows
    // and the state follows it from then on. The process's end (the event loop quitting) is the
    // termination step.
    void launch(PhoneWindow *window, const QVariantMap &launchOptions = {});
    bool isLaunched() const { return launched_; }
    PhoneWindow *window() const { return window_; }

    State applicationState() const { return state_; }
    // Moves to the state through the steps between (tests; the window does it otherwise).
    void setApplicationState(State state);
    // Whether the state follows the window (on after launch).
    void setFollowsWindow(bool follows);
    bool followsWindow() const { return followsWindow_; }
    // The state the window's look gives: hidden or minimised, active, else inactive.
    static State stateOfWindow(const PhoneWindow *window);

    // A further window of the app's own, for as long as it lives: while it has the focus the app
    // is active.
    void addOwnWindow(QWidget *window);

    // Runs the termination step once (the event loop's end does it too).
    void terminate();
    bool isTerminated() const { return terminated_; }

    // The number on the app's icon; on the desktop it shows in the window title.
    int applicationIconBadgeNumber() const { return badge_; }
    void setApplicationIconBadgeNumber(int number);

    // The spinning activity mark in the status bar, while the app waits on the network.
    bool isNetworkActivityIndicatorVisible() const { return networkActivity_; }
    void setNetworkActivityIndicatorVisible(bool visible);

    // Forgets the delegate, the window and the state (tests that launch more than once).
    void reset();

signals:
    void applicationStateChanged(Application::State state);
    void networkActivityIndicatorVisibleChanged(bool visible);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Application();
    void followWindow();
    void watchHandle();
    void scheduleFollow();
    void updateTitle();
    bool ownWindowIsActive() const;

    ApplicationDelegate *delegate_ = nullptr;
    QPointer<PhoneWindow> window_;
    QPointer<QWindow> handle_;
    QList<QPointer<QWidget>> ownWindows_;
    QString baseTitle_;
    State state_ = State::Inactive;
    bool launched_ = false;
    bool terminated_ = false;
    bool followsWindow_ = false;
    bool changing_ = false;
    bool followScheduled_ = false;
    bool settling_ = false;
    bool windowWasActive_ = false;
    int badge_ = 0;
    bool networkActivity_ = false;
};
