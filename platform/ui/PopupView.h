#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

class Animation;
class PhoneWindow;
class ViewController;

// A pop-up over the whole window, shown and hidden by the app's one scheme:
// - show: a backdrop of the window's size, black at 0.3 alpha, goes on top of the key window at
//   once; the pop-up goes into it, centred, and is revealed from its top edge in 0.3 s
//   (ease in and out);
// - hide: the pop-up fades out in 0.3 s; 0.3 s after the hide began the backdrop leaves the window,
//   taking the pop-up with it (both are destroyed);
// - while shown the backdrop takes every touch and key press aimed below it and does nothing with
//   them; a touch on the backdrop outside the pop-up does nothing either.
// A pop-up shown for a screen goes with that screen: once the screen leaves (popped, dismissed,
// replaced, or held by a screen that leaves) the pop-up and its backdrop are gone at once, so none
// floats over the screens that stay with buttons that would reach nobody.
// Subclasses set their size and content, then call showPopup().
class PopupView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kTransitionDuration = 0.3;

    explicit PopupView(QWidget *parent = nullptr);
    ~PopupView() override;

    // Shows the pop-up on the key window (false when there is none or it shows already), for
    // `screen` when given: a screen (ViewController) or a widget on one. For a screen that has
    // left already it is not shown and is destroyed.
    bool showPopup(QObject *screen = nullptr);
    // Starts hiding; the completion runs when the backdrop has gone. A second call while hiding
    // does nothing.
    void dismissPopup(std::function<void()> completion = {});

    bool isPopupShown() const { return shown_ && !dismissing_; }
    bool isDismissing() const { return dismissing_; }
    // The full-screen backdrop while shown.
    QWidget *backgroundView() const { return backdrop_; }

    // Tells pop-ups of one screen apart.
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }

signals:
    void popupDismissed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    // The pop-up's look: a white card with rounded corners by default.
    void setCornerRadius(double radius) { cornerRadius_ = radius; }
    void setFillColor(const QColor &color) { fill_ = color; }

private:
    // Takes the pop-up and its backdrop off the window now, without the fade.
    void removeAtOnce();

    QPointer<QWidget> backdrop_;
    QPointer<ViewController> screen_;
    std::function<void()> completion_; // of a hide under way
    bool removed_ = false;
    QPointer<Animation> transition_;
    bool shown_ = false;
    bool dismissing_ = false;
    int tag_ = 0;
    double cornerRadius_ = 5;
    QColor fill_ = Qt::white;
};
