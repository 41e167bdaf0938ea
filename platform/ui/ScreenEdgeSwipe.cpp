/*
 * Recognises a left-edge swipe by watching every mouse press, move and release in the application.
 * A left press on the view or inside it, less than 20 points from its window's left edge, starts
 * tracking from that global point. The first move at least 40 points to the right and more across
 * than vertical emits recognized() and runs the action. No event is ever consumed.
 */
#include "ScreenEdgeSwipe.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <cmath>

ScreenEdgeSwipe::ScreenEdgeSwipe(QWidget *view, std::function<void()> action)
    : QObject(view), view_(view), action_(std::move(action))
{
    // Presses land on whatever lies under the finger inside the view: watch them all.
    qApp->installEventFilter(this);
}

bool ScreenEdgeSwipe::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return false;
    auto *w = qobject_cast<QWidget *>(watched);
    if (!w || !view_)
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (type == QEvent::MouseButtonPress) {
        if (mouse->button() != Qt::LeftButton || !enabled_ || !view_->isVisible()
            || !(w == view_ || view_->isAncestorOf(w)))
            return false;
        const QPoint inWindow = view_->window()->mapFromGlobal(mouse->globalPosition().toPoint());
        const QPoint inView = view_->mapFromGlobal(mouse->globalPosition().toPoint());
        if (inWindow.x() < kEdgeWidth && inView.x() >= 0) {
            // The same press reaching the filter again, delivered to each parent in turn, keeps
            // the touch instead of restarting it.
            if (!tracking_ || start_ != mouse->globalPosition()) {
                tracking_ = true;
                fired_ = false;
                start_ = mouse->globalPosition();
            }
        } else {
            tracking_ = false;
        }
        return false;
    }
    if (!tracking_)
        return false;
    if (type == QEvent::MouseButtonRelease) {
        tracking_ = false;
        return false;
    }
    if (!(mouse->buttons() & Qt::LeftButton)) {
        tracking_ = false;
        return false;
    }
    const QPointF d = mouse->globalPosition() - start_;
    if (!fired_ && d.x() >= kDistance && std::abs(d.y()) < d.x()) {
        fired_ = true;
        QPointer<ScreenEdgeSwipe> self(this);
        // A slot may delete this object; the action is then skipped.
        emit recognized();
        if (self && action_)
            action_();
    }
    return false;
}
