#pragma once

#include <QObject>
#include <QString>

// The screen's idle timer. Switching it off keeps the screen on: the desktop's screen saver is
// asked over the session bus (org.freedesktop.ScreenSaver) to hold off until it is switched on
// again or the process ends. Without a session bus (headless) only the switch is kept.
class IdleTimer : public QObject {
    Q_OBJECT
public:
    static IdleTimer &shared();

    void setIdleTimerDisabled(bool disabled);
    bool isIdleTimerDisabled() const { return disabled_; }
    // Whether the screen saver currently holds an inhibition of ours.
    bool isInhibiting() const { return cookie_ != 0; }

signals:
    void inhibitingChanged(bool inhibiting);

private:
    IdleTimer() = default;
    void sync();

    bool disabled_ = false;
    bool pending_ = false; // an Inhibit call is on its way
    uint cookie_ = 0;
};
