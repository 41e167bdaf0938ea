/*
 * Runs the resend countdown. start() marks it running, disables the current button, locks the
 * listed widgets and starts a one-second timer that calls tick(). tick() counts down and, at zero,
 * tears the timer down and restores the button and widgets. Each step fetches the button again
 * through provider_. applyTo lets a newly drawn cell match the current state.
 */
#include "QZVcodeCountdown.h"

#include "Button.h"
#include "Clock.h"

QZVcodeCountdown::QZVcodeCountdown(const QString &countingFormat, const QString &idleTitle, QObject *parent)
    : QObject(parent), countingFormat_(countingFormat), idleTitle_(idleTitle)
{
}

void QZVcodeCountdown::setButton(Button *button)
{
    // The QPointer makes a deleted button read as nullptr instead of a dangling pointer, so the
    // steps just skip it.
    QPointer<Button> held(button);
    provider_ = [held] { return held.data(); };
}

void QZVcodeCountdown::setButtonProvider(std::function<Button *()> provider) { provider_ = std::move(provider); }

void QZVcodeCountdown::setLockedWidgets(const QList<QWidget *> &widgets)
{
    // The widgets are kept as QPointers, so lock() skips any that have been destroyed.
    locked_.clear();
    for (QWidget *widget : widgets)
        locked_.append(widget);
}

// With no provider set there is no button; the count still goes on.
Button *QZVcodeCountdown::currentButton() const { return provider_ ? provider_() : nullptr; }

QString QZVcodeCountdown::countingTitle() const
{
    // The formats hold one integer placeholder, "%d" or "%ds".
    QString title = countingFormat_;
    // Every "%d" is replaced, and any text around it stays: with "重新发送(%ds)" and 42 seconds left
    // the title is "重新发送(42s)".
    return title.replace(QStringLiteral("%d"), QString::number(time_));
}

bool QZVcodeCountdown::start()
{
    if (running_)
        return false;
    running_ = true;
    // The title is not changed here; the first tick writes it at 59.
    time_ = kSeconds;
    if (Button *button = currentButton())
        button->setEnabled(false);
    lock(true);
    // The handle is kept in a QPointer, so a timer already destroyed reads as null in tick().
    timer_ = Timer::start(1.0, true, this, [this] { tick(); });
    return true;
}

void QZVcodeCountdown::tick()
{
    // The ticks bring time_ to 59, 58, … 1, each titled; the sixtieth tick reaches 0 and ends the
    // countdown.
    --time_;
    Button *button = currentButton();
    if (time_ > 0) {
        if (button) {
            button->setTitle(countingTitle());
            // The button is disabled again on each tick because the provider may now return a
            // freshly shown button that is enabled.
            button->setEnabled(false);
        }
        emit ticked(time_);
        return;
    }
    if (timer_)
        timer_->invalidate();
    // Clearing the handle lets the next start() set up a new timer.
    timer_ = nullptr;
    time_ = kSeconds;
    running_ = false;
    if (button) {
        button->setTitle(idleTitle_);
        button->setEnabled(true);
    }
    lock(false);
    emit finished();
}

void QZVcodeCountdown::applyTo(Button *button) const
{
    if (!button)
        return;
    if (!running_) {
        // A row that was out of sight when the countdown ended must not stay disabled for good.
        if (!button->isEnabled()) {
            button->setTitle(idleTitle_);
            button->setEnabled(true);
        }
        return;
    }
    // time_ equals kSeconds only between start() and the first tick.
    if (time_ < kSeconds)
        button->setTitle(countingTitle());
    button->setEnabled(false);
}

void QZVcodeCountdown::lock(bool locked)
{
    // Unlocking enables every listed widget, whatever state it had before the lock.
    for (const QPointer<QWidget> &widget : locked_)
        if (widget)
            widget->setEnabled(!locked);
}
