#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>


class StatusOverlayView;
class Timer;

// The one progress and status overlay of the app: a loading mode with a spinner and a text, and
// success and error messages that dismiss themselves. It draws over the host window, above every
// screen, so a message stays while the screens under it change; without a host (some tests) it
// only keeps its state. With the black mask it takes the taps on the screen; loading also stops
// typing, while a message leaves the keyboard uncovered and typing into the field being edited
// (the phone's keyboard lies above the app), its box in the middle of what the keyboard leaves of
// the window unless it would hide that field.
//
// A message shows for at least the minimum display time: a loading asked for sooner waits behind
// it (taps and typing already blocked) and shows when that time is up, unless its end came first.
// Another message replaces it at once.
class StatusOverlay : public QObject {
    Q_OBJECT
public:
    enum class Mode { Hidden, Loading, Success, Error };
    enum class Mask { None, Black };

    static StatusOverlay &shared();

    void setHost(QWidget *window);
    QWidget *host() const { return host_; }

    // Process-wide defaults that later overlays use.
    void setDefaultMask(Mask mask) { defaultMask_ = mask; }
    Mask defaultMask() const { return defaultMask_; }
    void setMinimumDismissTime(double seconds) { minimumDismissTime_ = seconds; }
    double minimumDismissTime() const { return minimumDismissTime_; }

    // Loading: dims the screen with black and blocks input until dismissed.
    void showLoading(const QString &text);
    void showSuccess(const QString &text);
    void showError(const QString &text);
    // Hides whatever shows, at once, and drops a loading that waits.
    void dismiss();
    // The end of a loading: hides it, or drops it while it waits behind a message; a message stays
    // for its time. With a text, only a loading with that text ends.
    void dismissLoading(const QString &text = QString());

    // How long a message showing this text stays: max(minimum, 0.5 s + 0.06 s a character).
    double displayDuration(const QString &text) const;

    Mode mode() const { return mode_; }
    QString text() const { return text_; }
    // The text as the overlay shows it: wrapped in its box, a text taller than the box may grow
    // (two fifths of the window) cut with "…" where it stops. A message's time goes by this text.
    QString shownText() const;
    bool isShowing() const { return mode_ != Mode::Hidden; }
    // Taps on the screen go nowhere.
    bool blocksInput() const;
    // Key presses and typed text go nowhere either.
    bool blocksTyping() const;
    // Where the overlay lies in the host window, and its box while it shows.
    QRect viewRect() const;
    QRect boxRect() const;

signals:
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    StatusOverlay() = default;
    void show(Mode mode, const QString &text, Mask mask);
    void showWaitingLoading();
    void dropWaitingLoading();
    void sync();

    QPointer<QWidget> host_;
    QPointer<StatusOverlayView> view_;
    QPointer<Timer> dismissTimer_;
    QPointer<Timer> waitingLoadingTimer_;
    Mode mode_ = Mode::Hidden;
    Mask mask_ = Mask::None;
    Mask defaultMask_ = Mask::None;
    // The app's messages stay at least a second, from the first one on.
    double minimumDismissTime_ = 1.0;
    QString text_;
    double messageShownAt_ = 0;
    bool loadingWaits_ = false;
    QString waitingLoadingText_;
};
