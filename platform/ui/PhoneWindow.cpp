/*
 * A top-level widget sized to the simulated screen that hosts, from bottom to top, the root view
 * controller, pop-up layers, the keyboard, alerts, the status bar and the status overlay. A static
 * list of windows records the order in which windows were made or made key; the last live one is
 * the key window and receives the status overlay. An application-wide event filter strips the
 * focus from widgets that take no text, returns the focus to the window when an edited field
 * hides, and drops key input aimed below a visible pop-up or alert. snapshot renders the window at
 * the screen's scale.
 */
#include "PhoneWindow.h"

#include "Application.h"
#include "Clock.h"
#include "Keyboard.h"
#include "NavigationController.h"
#include "StatusOverlay.h"
#include "SystemFont.h"
#include "ViewController.h"
#include "ViewHelpers.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <cmath>

// The phone's status bar: signal, time and battery over the top 20 points, in black.
class StatusBarView : public QWidget {
public:
    explicit StatusBarView(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("statusBar"));
        // Taps pass through the status bar to the screen beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Only the drawing refreshes on the wall clock; the time shown is the app's Clock.
        refresh_.setInterval(1000);
        connect(&refresh_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
        refresh_.start();
        connect(&Application::shared(), &Application::networkActivityIndicatorVisibleChanged, this,
                qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor ink(0, 0, 0);
        // Signal: five dots.
        for (int i = 0; i < 5; ++i)
            p.setBrush(ink), p.setPen(Qt::NoPen), p.drawEllipse(QRectF(6 + i * 7, 7, 5.5, 5.5));
        // Network activity: a small spinner of eight spokes after the signal.
        if (Application::shared().isNetworkActivityIndicatorVisible()) {
            const QPointF centre(49, 10);
            for (int i = 0; i < 8; ++i) {
                QColor spoke = ink;
                // Opacity rises from 0.25 on the first spoke to 1.0 on the eighth, with spokes 45
                // degrees apart.
                spoke.setAlphaF(0.25 + 0.75 * i / 7.0);
                p.setPen(QPen(spoke, 1.5, Qt::SolidLine, Qt::RoundCap));
                const double angle = i * M_PI / 4;
                p.drawLine(centre + QPointF(std::cos(angle), std::sin(angle)) * 2.5,
                           centre + QPointF(std::cos(angle), std::sin(angle)) * 5.5);
            }
        }
        p.setPen(ink);
        QFont bold = boldSystemFont(12);
        p.setFont(bold);
        const QString time = Clock::nowDateTime().toLocalTime().toString(QStringLiteral("HH:mm"));
        p.drawText(QRectF(0, 0, width(), 20), Qt::AlignCenter, time);
        // Battery: a full cell and its percentage.
        const QRectF cell(width() - 30, 6, 22, 10);
        p.setPen(QPen(ink, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(cell, 2.5, 2.5);
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawRoundedRect(cell.adjusted(1.5, 1.5, -1.5, -1.5), 1.2, 1.2);
        p.drawRoundedRect(QRectF(cell.right() + 1, cell.top() + 3, 1.8, 4), 0.8, 0.8);
        p.setPen(ink);
        p.setFont(systemFont(12));
        // The percentage is right-aligned so that it ends 4 points left of the cell.
        p.drawText(QRectF(0, 0, cell.left() - 4, 20), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("100%"));
    }

private:
    QTimer refresh_;
};

namespace {
QList<QPointer<PhoneWindow>> &windows()
{
    // Entries are QPointers, so a destroyed window leaves a null that keyWindow and the destructor
    // prune.
    static QList<QPointer<PhoneWindow>> list;
    return list;
}

// Only what takes typed text takes the keyboard focus, as on the phone: a tap on a button leaves
// the field that is being edited alone.
bool keepsFocusPolicy(const QWidget *w)
{
    // The window itself is listed, so it keeps its focus policy and can hold the focus while
    // nothing is edited.
    return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QTextEdit *>(w)
           || qobject_cast<const QPlainTextEdit *>(w) || qobject_cast<const QAbstractSpinBox *>(w)
           || qobject_cast<const PhoneWindow *>(w);
}
} // namespace

PhoneWindow::PhoneWindow(const PhoneScreen &screen) : QWidget(nullptr), screen_(screen)
{
    setObjectName(QStringLiteral("phoneWindow"));
    setWindowTitle(QStringLiteral("鸥迅司机"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFixedSize(screen.size());
    setFont(systemFont(15));
    View::setBackgroundColor(this, Qt::black);
    keyboard_ = new KeyboardView(this);
    statusBar_ = new StatusBarView(this);
    statusBar_->setGeometry(0, 0, width(), 20);
    // The newest window goes last, so keyWindow returns it until another window is made key.
    windows().append(this);
    StatusOverlay::shared().setHost(this);
    // The filter sees events for every widget in the application, so it is removed in the
    // destructor.
    qApp->installEventFilter(this);
    // The window holds the focus while nothing is edited, so that showing it focuses no field.
    setFocus(Qt::OtherFocusReason);
    restack();
}

PhoneWindow::~PhoneWindow()
{
    qApp->removeEventFilter(this);
    windows().removeAll(QPointer<PhoneWindow>(this));
    // Nulls are pruned before the overlay host is chosen, so last() cannot be a dead window.
    windows().removeAll(QPointer<PhoneWindow>());
    if (StatusOverlay::shared().host() == this)
        StatusOverlay::shared().setHost(windows().isEmpty() ? nullptr : windows().last().data());
    Keyboard::shared().windowDestroyed(this);
    // The window deletes its root and every layer and alert it still tracks.
    delete root_.data();
    for (const auto &layer : std::as_const(layers_))
        delete layer.data();
    for (const auto &alert : std::as_const(alerts_))
        delete alert.data();
}

PhoneWindow *PhoneWindow::keyWindow()
{
    auto &list = windows();
    list.removeAll(QPointer<PhoneWindow>());
    return list.isEmpty() ? nullptr : list.last().data();
}

ViewController *PhoneWindow::rootViewController() const { return root_; }

void PhoneWindow::makeKeyAndVisible()
{
    // Moving the window to the end makes it the key window.
    windows().removeAll(QPointer<PhoneWindow>(this));
    windows().append(this);
    StatusOverlay::shared().setHost(this);
    show();
    activateWindow();
}

void PhoneWindow::setRootViewController(ViewController *viewController)
{
    if (viewController == root_)
        return;
    // A controller already parented to this window is accepted; one that is a child, presented, or
    // inside another widget is refused.
    if (viewController && (viewController->parentViewController() || viewController->presentingViewController()
                           || (viewController->parentWidget() && viewController->parentWidget() != this))) {
        qWarning("Refused to make %s the root: it is already shown", viewController->metaObject()->className());
        return;
    }
    // The old root finishes its transitions, drops what it presents and ends editing before its
    // disappearance is sent without animation; root_ is cleared before retire().
    if (ViewController *old = root_) {
        old->finishTransitions();
        old->removePresentedChainInstantly();
        old->endEditing();
        old->beginAppearanceTransition(false, false);
        old->endAppearanceTransition();
        root_ = nullptr;
        old->retire();
    }
    // Pop-ups over the old root go with it.
    const auto layers = layers_;
    layers_.clear();
    // The loop runs over a copy, as layers_ is emptied first.
    for (const auto &layer : layers) {
        if (!layer)
            continue;
        View::removeForGood(layer);
    }
    root_ = viewController;
    if (viewController) {
        viewController->setParent(this);
        viewController->loadViewIfNeeded();
        viewController->setGeometry(rect());
        viewController->show();
        // Restacking puts the new root beneath the layers, keyboard and status bar before its
        // appearance is sent.
        restack();
        viewController->beginAppearanceTransition(true, false);
        viewController->endAppearanceTransition();
    }
    // Returning the focus to the window means no field of the new root starts focused.
    setFocus(Qt::OtherFocusReason);
    updateStatusBar();
    emit rootViewControllerChanged(viewController);
}

void PhoneWindow::addLayer(QWidget *layer)
{
    if (!layer)
        return;
    // Adding a layer again moves it to the top of the layers.
    layers_.removeAll(QPointer<QWidget>(layer));
    layers_.append(layer);
    if (layer->parentWidget() != this)
        layer->setParent(this);
    restack();
}

void PhoneWindow::removeLayer(QWidget *layer)
{
    layers_.removeAll(QPointer<QWidget>(layer));
    // This only stops tracking the layer and prunes nulls; the widget is neither hidden nor
    // deleted.
    layers_.removeAll(QPointer<QWidget>());
}

QList<QWidget *> PhoneWindow::layers() const
{
    QList<QWidget *> list;
    for (const auto &l : layers_) {
        if (l)
            list.append(l);
    }
    return list;
}

void PhoneWindow::addAlertLayer(QWidget *alert)
{
    if (!alert)
        return;
    alerts_.removeAll(QPointer<QWidget>(alert));
    alerts_.append(alert);
    if (alert->parentWidget() != this)
        alert->setParent(this);
    restack();
}

void PhoneWindow::restack()
{
    // Each raise() puts a widget on top, so the later it is raised the higher it sits: root,
    // layers in the order added, keyboard, alerts, status bar, overlay.
    if (root_)
        root_->lower();
    for (const auto &l : std::as_const(layers_)) {
        if (l)
            l->raise();
    }
    keyboard_->raise();
    alerts_.removeAll(QPointer<QWidget>());
    for (const auto &a : std::as_const(alerts_)) {
        if (a)
            a->raise();
    }
    statusBar_->raise();
    if (QWidget *overlay = findChild<QWidget *>(QStringLiteral("statusOverlay"), Qt::FindDirectChildrenOnly))
        overlay->raise();
}

QWidget *PhoneWindow::topBlockingLayer() const
{
    // Alerts come before layers and the newest first; hidden ones do not block.
    for (auto it = alerts_.crbegin(); it != alerts_.crend(); ++it) {
        if (*it && (*it)->isVisible())
            return *it;
    }
    for (auto it = layers_.crbegin(); it != layers_.crend(); ++it) {
        if (*it && (*it)->isVisible())
            return *it;
    }
    return nullptr;
}

ViewController *PhoneWindow::topViewController() const
{
    ViewController *top = root_;
    if (!top)
        return nullptr;
    // Only full-screen presentations are followed; the first presentation of any other style stops
    // the walk.
    while (ViewController *presented = top->presented_) {
        if (presented->modalPresentationStyle() != ViewController::PresentationStyle::FullScreen)
            break;
        top = presented;
    }
    // Then the walk descends through children that decide the status bar, such as a navigation
    // controller's top screen.
    while (ViewController *child = top->childViewControllerForStatusBarHidden())
        top = child;
    return top;
}

bool PhoneWindow::isStatusBarHidden() const { return statusBar_->isHidden(); }

void PhoneWindow::updateStatusBar()
{
    ViewController *top = topViewController();
    // With no top controller the bar shows.
    statusBar_->setVisible(!(top && top->prefersStatusBarHidden()));
}

void PhoneWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    statusBar_->setGeometry(0, 0, width(), 20);
    if (root_)
        root_->setGeometry(rect());
}

void PhoneWindow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
}

void PhoneWindow::setCovered(bool covered)
{
    if (covered == covered_)
        return;
    covered_ = covered;
    emit coveredChanged(covered);
}

QImage PhoneWindow::snapshot() const
{
    const double scale = screen_.scale();
    // The image has the pixel size and a device pixel ratio equal to the scale, so rendering in
    // points fills it: 375x667@2 gives a 750 x 1334 image.
    QImage image(screen_.pixelSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::black);
    const_cast<PhoneWindow *>(this)->render(&image);
    return image;
}

bool PhoneWindow::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Polish: {
        auto *w = qobject_cast<QWidget *>(watched);
        // This runs on Polish, before a widget of this window is first shown, so buttons never
        // take the focus.
        if (w && w != this && w->window() == this && !keepsFocusPolicy(w) && w->focusPolicy() != Qt::NoFocus)
            w->setFocusPolicy(Qt::NoFocus);
        break;
    }
    case QEvent::Hide: {
        // A field that hides while it is edited (its screen leaves, its row is reloaded) ends the
        // editing; the focus does not wander off to some other field of the window.
        auto *w = qobject_cast<QWidget *>(watched);
        QWidget *focus = QApplication::focusWidget();
        // The window takes the focus only when the hiding widget is the focus widget or contains
        // it.
        if (w && focus && w != this && w->window() == this && (w == focus || w->isAncestorOf(focus)))
            setFocus(Qt::OtherFocusReason);
        break;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod: {
        // While a pop-up or an alert shows, typing reaches nothing below it.
        auto *w = qobject_cast<QWidget *>(watched);
        if (!w || w->window() != this)
            break;
        QWidget *blocking = topBlockingLayer();
        // Returning true drops the event; input to the blocking layer, its descendants or the
        // window itself still passes.
        if (blocking && w != blocking && !blocking->isAncestorOf(w) && w != this)
            return true;
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
