#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class Button;
class Timer;

// The 60-second resend countdown of a send-code button, on the platform clock. A screen makes one,
// owns it (as its QObject parent) and starts it when a code request succeeded:
// - from start() on the button is disabled; one tick a second takes `time` from 60 down, titling
//   the button with the counting format ("重新发送(%d)" or "重新发送(%ds)") while it is above 0;
// - at 0 the button is enabled again with the idle title and `time` is back at 60;
// - only one countdown runs: start() while one runs changes nothing.
// The button is asked for at every step (a table row may have been scrolled away and back, so the
// cell that shows it changes); widgets given as locked take no touches while it runs (the phone
// field of the login and reset screens).
class QZVcodeCountdown : public QObject {
    Q_OBJECT
public:
    static constexpr int kSeconds = 60;

    // The login and password-reset screens.
    static QString loginCountingFormat() { return QStringLiteral("重新发送(%d)"); }
    static QString loginIdleTitle() { return QStringLiteral("获取验证码"); }
    // The form screens (registration, withdrawal password, certification).
    static QString formCountingFormat() { return QStringLiteral("重新发送(%ds)"); }
    static QString formIdleTitle() { return QStringLiteral("发送验证码"); }

    QZVcodeCountdown(const QString &countingFormat, const QString &idleTitle, QObject *parent);

    // The button the steps title and disable: fixed, or looked up at every step (nullptr: none is
    // shown now; the count goes on).
    void setButton(Button *button);
    void setButtonProvider(std::function<Button *()> provider);
    void setLockedWidgets(const QList<QWidget *> &widgets);

    // Starts a countdown after a successful code request; false (and nothing changes) while one
    // runs already.
    bool start();
    // Seconds left; kSeconds when idle.
    int time() const { return time_; }
    // Whether a countdown runs (from start() until the last step).
    bool isBeingSentVcode() const { return running_; }
    QString countingTitle() const;
    QString idleTitle() const { return idleTitle_; }

    // For a redrawn row: while counting, disables the button and titles it with the seconds left
    // (the start's first second keeps its title); when idle, a button left disabled by a countdown
    // that ended out of sight gets its idle title and is enabled, any other is left as it is.
    void applyTo(Button *button) const;

signals:
    void ticked(int time);
    void finished();

private:
    void tick();
    Button *currentButton() const;
    void lock(bool locked);

    QString countingFormat_;
    QString idleTitle_;
    std::function<Button *()> provider_;
    QList<QPointer<QWidget>> locked_;
    QPointer<Timer> timer_;
    int time_ = kSeconds;
    bool running_ = false;
};
