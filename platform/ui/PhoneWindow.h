#pragma once

#include "PhoneScreen.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class KeyboardView;
class StatusBarView;
class ViewController;

// The app's window: a phone-sized top-level widget (the size of PhoneScreen::main() in points)
// that shows one root screen. Above the root lie, in the order they came, the presented screens
// and the pop-up layers; above those the keyboard, stand-alone alerts, the status bar and the
// status overlay. The newest window is the key window; windows can be made and destroyed any
// number of times in one process.
class PhoneWindow : public QWidget {
    Q_OBJECT
public:
    explicit PhoneWindow(const PhoneScreen &screen = PhoneScreen::main());
    ~PhoneWindow() override;

    // The newest window still alive, or nullptr.
    static PhoneWindow *keyWindow();

    const PhoneScreen &screen() const { return screen_; }

    ViewController *rootViewController() const;
    // Makes the screen the root at once, without a transition. The old root gets its disappear
    // steps and is destroyed, with every screen it presented and every pop-up over it.
    void setRootViewController(ViewController *viewController);

    // Shows the window and makes it the active one.
    void makeKeyAndVisible();

    // Layers over the root: presented screens and pop-up backdrops. A new layer goes on top.
    void addLayer(QWidget *layer);
    void removeLayer(QWidget *layer);
    QList<QWidget *> layers() const;
    // Stand-alone alerts, over everything but the status bar and the status overlay.
    void addAlertLayer(QWidget *alert);

    KeyboardView *keyboardView() const { return keyboard_; }
    bool isStatusBarHidden() const;
    // Re-reads which screen decides the status bar and whether it hides.
    void updateStatusBar();
    // The screen that is on top now: the last one presented (not an alert over full screen) and,
    // inside it, the screens that containers show.
    ViewController *topViewController() const;

    // Renders the window as the phone shows it, at the screen's scale (750 x 1334 by default).
    QImage snapshot() const;

    // Whether another of the app's windows lies over the whole of this one (guidance does): then
    // nobody sees this one, and what keeps moving on it (a map that follows the car) need not paint.
    bool isCovered() const { return covered_; }
    void setCovered(bool covered);

signals:
    void rootViewControllerChanged(ViewController *root);
    void coveredChanged(bool covered);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void restack();
    QWidget *topBlockingLayer() const;

    PhoneScreen screen_;
    QPointer<ViewController> root_;
    QList<QPointer<QWidget>> layers_;
    QList<QPointer<QWidget>> alerts_;
    KeyboardView *keyboard_ = nullptr;
    StatusBarView *statusBar_ = nullptr;
    bool covered_ = false;
};
