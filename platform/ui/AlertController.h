#pragma once

#include "Animation.h"
#include "ViewController.h"

#include <QList>
#include <QPointer>
#include <functional>

class Button;
class QLabel;
class ScrollView;

struct AlertAction {
    enum class Style { Default, Cancel, Destructive };
    QString title;
    Style style = Style::Default;
    std::function<void()> handler;
};

// An alert (title, message, buttons) or an action sheet. Either presented by a screen, over it
// (presentViewController), or shown on its own over everything with show(), as the phone's
// stand-alone alert view. A button closes it and then runs its handler. While it shows, nothing
// below it takes a touch or a key.
class AlertController : public ViewController {
    Q_OBJECT
public:
    enum class Style { Alert, ActionSheet };
    static constexpr double kFadeDuration = 0.2;

    AlertController(const QString &title, const QString &message, Style style = Style::Alert);

    void addAction(const QString &title, AlertAction::Style style = AlertAction::Style::Default,
                   std::function<void()> handler = {});
    QList<AlertAction> actions() const { return actions_; }
    QString message() const { return message_; }
    Style preferredStyle() const { return style_; }

    // Shows it on the key window without a presenting screen. False when there is no window.
    bool show();
    // As a tap on the button of that action; a second tap while it closes does nothing.
    void tapAction(int index);
    // The buttons in the order of the actions ("alertAction<index>").
    QList<Button *> actionButtons() const { return buttons_; }
    // The view the message scrolls in when it is taller than the screen leaves it.
    ScrollView *messageScrollView() const { return messageScrollView_; }

signals:
    void actionTapped(int index);

protected:
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void close(std::function<void()> then);
    int displayIndex(int actionIndex) const;
    // Places the title and the message from `top` within `room` points; returns the height they take.
    int layoutTexts(int textW, int room, int gap, int top);

    // What an alert keeps clear of at the screen's edges.
    static constexpr int kScreenMargin = 20;

    QString message_;
    Style style_;
    QList<AlertAction> actions_;
    QList<Button *> buttons_;
    QWidget *box_ = nullptr;
    QWidget *cancelBox_ = nullptr;
    QLabel *titleLabel_ = nullptr;
    QLabel *messageLabel_ = nullptr;
    ScrollView *messageScrollView_ = nullptr;
    bool standalone_ = false;
    bool closing_ = false;
    QPointer<Animation> appearing_; // the fade-in of a standalone alert while it runs
};
