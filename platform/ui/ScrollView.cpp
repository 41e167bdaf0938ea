/*
 * Implements a touch-style scroll view: a content child widget is moved to the negative of
 * offset_, and an application-wide event filter turns left-button drags inside the view into
 * scrolling. A press records the start point and offset; a move past kDragThreshold along a
 * scrollable axis starts a drag, cancels the press on the widget beneath and rubber-bands past the
 * ends. The release passes the pointer's speed to endDrag(), which settles, pages or coasts
 * through an animation. Every offset change goes through applyOffset(), which emits didScroll and
 * tells the delegate.
 */
#include "ScrollView.h"

#include "Animation.h"
#include "Clock.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QWheelEvent>
#include <cmath>
#include <utility>

namespace {
// The scroll view that owns the touch in progress: the first to start dragging.
QPointer<ScrollView> &activeDragger()
{
    // Shared by all scroll views, so a nested view and its parent never both drag the same touch.
    static QPointer<ScrollView> dragger;
    return dragger;
}
} // namespace

ScrollView::ScrollView(QWidget *parent) : QWidget(parent)
{
    content_ = new QWidget(this);
    content_->setObjectName(QStringLiteral("scrollContent"));
    // Filtering every object lets the view see presses aimed at its descendants.
    qApp->installEventFilter(this);
}

ScrollView::~ScrollView() = default;

void ScrollView::setContentSize(const QSizeF &size)
{
    contentSize_ = size;
    // The content widget is never smaller than the view, so it covers the whole view.
    content_->resize(int(std::ceil(std::max(size.width(), double(width())))),
                     int(std::ceil(std::max(size.height(), double(height())))));
    // Only a view at rest is corrected, and only when the end shrank below the offset; an offset
    // above the top is left alone.
    if (!dragging_ && !motion_) {
        const QPointF c = clamped(offset_);
        if (c != offset_ && offset_.y() > maximumContentOffset().y())
            applyOffset(c);
    }
    emit contentSizeChanged();
}

void ScrollView::setContentInset(const QMarginsF &inset)
{
    // An offset resting at an edge follows it: at y 0 with no inset, a new top inset of 54 moves
    // it to -54 so the inset shows; an offset elsewhere is kept.
    const bool atTop = offset_.y() <= minimumContentOffset().y();
    const bool atLeft = offset_.x() <= minimumContentOffset().x();
    contentInset_ = inset;
    QPointF o = offset_;
    if (atTop)
        o.setY(-inset.top());
    if (atLeft)
        o.setX(-inset.left());
    applyOffset(o);
}

QPointF ScrollView::minimumContentOffset() const { return QPointF(-contentInset_.left(), -contentInset_.top()); }

// Never below the minimum, so content shorter than the view has one resting offset: content 300 in
// a 600 view with no inset gives 0.
QPointF ScrollView::maximumContentOffset() const
{
    const QPointF min = minimumContentOffset();
    return QPointF(std::max(min.x(), contentSize_.width() + contentInset_.right() - width()),
                   std::max(min.y(), contentSize_.height() + contentInset_.bottom() - height()));
}

QPointF ScrollView::clamped(const QPointF &o) const
{
    const QPointF min = minimumContentOffset();
    const QPointF max = maximumContentOffset();
    return QPointF(std::clamp(o.x(), min.x(), max.x()), std::clamp(o.y(), min.y(), max.y()));
}

// alwaysBounce lets an axis with no range still be dragged and rubber-banded.
bool ScrollView::canScrollHorizontally() const
{
    return maximumContentOffset().x() > minimumContentOffset().x() || alwaysBounceHorizontal_;
}

bool ScrollView::canScrollVertically() const
{
    return maximumContentOffset().y() > minimumContentOffset().y() || alwaysBounceVertical_;
}

void ScrollView::applyOffset(const QPointF &offset)
{
    // The content moves and contentOffsetChanged() runs even for an unchanged offset, but only a
    // real change emits didScroll; the QPointer covers a slot that deletes the view.
    const bool moved = offset != offset_;
    offset_ = offset;
    content_->move(int(std::lround(-offset.x())), int(std::lround(-offset.y())));
    contentOffsetChanged();
    if (!moved)
        return;
    QPointer<ScrollView> self(this);
    emit didScroll();
    if (self)
        if (auto *d = scrollDelegate_.get())
            d->scrollViewDidScroll(this);
}

// Clearing decelerating_ keeps a later press from reporting the end of a deceleration that was
// stopped.
void ScrollView::stopMotion()
{
    if (motion_)
        motion_->cancel();
    motion_ = nullptr;
    decelerating_ = false;
}

void ScrollView::setContentOffset(const QPointF &offset, bool animated)
{
    stopMotion();
    if (!animated) {
        applyOffset(offset);
        return;
    }
    // A press gives the focus before this view sees it: a scroll begun by that (a field tapped and
    // scrolled into view) is the touch's own doing, not a moving view that the touch stops.
    motionFromPress_ = (QGuiApplication::mouseButtons() & Qt::LeftButton) && !tracking_;
    const QPointF from = offset_;
    QPointer<ScrollView> self(this);
    motion_ = Animation::run(
        this, kSettleDuration, AnimationCurve::EaseInOut,
        [self, from, offset](double p) {
            if (self)
                self->applyOffset(from + (offset - from) * p);
        },
        [self](bool finished) {
            // Only a finished run clears motion_ and tells the delegate; a cancelled one is left
            // to stopMotion().
            if (!self || !finished)
                return;
            self->motion_ = nullptr;
            if (auto *d = self->scrollDelegate_.get())
                d->scrollViewDidEndScrollingAnimation(self);
        });
}

// Moves each axis the least needed: a rect from y 700 to 760 in a 600-high view at offset 0 sets y
// to 160, so its bottom meets the view's bottom.
void ScrollView::scrollRectToVisible(const QRectF &rect, bool animated)
{
    QPointF o = offset_;
    if (rect.top() < o.y())
        o.setY(rect.top());
    else if (rect.bottom() > o.y() + height())
        o.setY(rect.bottom() - height());
    if (rect.left() < o.x())
        o.setX(rect.left());
    else if (rect.right() > o.x() + width())
        o.setX(rect.right() - width());
    setContentOffset(clamped(o), animated);
}

void ScrollView::setScrollEnabled(bool enabled)
{
    scrollEnabled_ = enabled;
    // Turning scrolling off mid-touch stops tracking it, so its later moves are ignored.
    if (!enabled && tracking_)
        tracking_ = false;
}

// Example: with bouncing, a target of -80 against a minimum of 0 shows -40.
QPointF ScrollView::rubberBanded(const QPointF &o) const
{
    // Past an end the content follows the finger at half its speed; without bouncing it stops.
    const QPointF min = minimumContentOffset();
    const QPointF max = maximumContentOffset();
    auto band = [this](double v, double lo, double hi) {
        if (v < lo)
            return bounces_ ? lo - (lo - v) / 2 : lo;
        if (v > hi)
            return bounces_ ? hi + (v - hi) / 2 : hi;
        return v;
    };
    return QPointF(band(o.x(), min.x(), max.x()), band(o.y(), min.y(), max.y()));
}

bool ScrollView::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return false;
    auto *w = qobject_cast<QWidget *>(watched);
    if (!w || sendingCancel_)
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    const QPointF global = mouse->globalPosition();
    // Any mouse event that gets this far uses up the flag, so it only excuses the motion started
    // by that one press.
    const bool motionFromPress = std::exchange(motionFromPress_, false);

    if (type == QEvent::MouseButtonPress) {
        if (mouse->button() != Qt::LeftButton || !(w == this || isAncestorOf(w)) || !isVisible())
            return false;
        if (tracking_ && global == pressGlobal_)
            return false; // the same press on its way up to the parents
        // A touch on a moving view stops it where it is.
        if (motion_ && !motionFromPress) {
            const bool wasDecelerating = decelerating_;
            stopMotion();
            // Only a coast or settle counts as decelerating, so only that end is reported.
            if (wasDecelerating)
                if (auto *d = scrollDelegate_.get())
                    d->scrollViewDidEndDecelerating(this);
        }
        // With scrolling disabled the press is recorded but never tracked.
        tracking_ = scrollEnabled_;
        dragging_ = false;
        pressGlobal_ = lastGlobal_ = global;
        pressOffset_ = offset_;
        finger_.begin(global, Clock::nowSeconds());
        velocity_ = QPointF();
        pressedWidget_ = w;
        return false;
    }
    if (!tracking_)
        return false;
    if (type == QEvent::MouseButtonRelease) {
        if (mouse->button() != Qt::LeftButton)
            return false;
        tracking_ = false;
        if (!dragging_)
            return false;
        const double now = Clock::nowSeconds();
        finger_.add(global, now);
        // Negated because the content offset moves opposite to the pointer.
        velocity_ = -finger_.at(now);
        endDrag();
        // Consuming the release keeps the widget under the pointer from acting on it after a drag.
        return true;
    }
    // A move.
    if (!(mouse->buttons() & Qt::LeftButton)) {
        tracking_ = false;
        return false;
    }
    // Every move counts for the speed the finger lifts with, one held still too.
    finger_.add(global, Clock::nowSeconds());
    if (global == lastGlobal_ && dragging_)
        return true; // the same move on its way up, or the finger held still
    const QPointF d = global - pressGlobal_;
    if (!dragging_) {
        // The axis that moved more wins, a tie going to horizontal, and the move must exceed
        // kDragThreshold on it.
        const bool horizontal = canScrollHorizontally() && std::abs(d.x()) > kDragThreshold && std::abs(d.x()) >= std::abs(d.y());
        const bool vertical = canScrollVertically() && std::abs(d.y()) > kDragThreshold && std::abs(d.y()) > std::abs(d.x());
        if (!horizontal && !vertical)
            return false;
        // A touch another view is already dragging stays with that view; this one gives up until
        // the next press.
        if (activeDragger() && activeDragger() != this && activeDragger()->isDragging()) {
            tracking_ = false;
            return false;
        }
        dragging_ = true;
        activeDragger() = this;
        // The touch leaves whatever it began on, without a click.
        if (pressedWidget_ && pressedWidget_ != this) {
            // The release lands far outside any widget, so the pressed widget ends its press
            // without a click; sendingCancel_ keeps this filter from handling its own event.
            QMouseEvent cancel(QEvent::MouseButtonRelease, QPointF(-1e6, -1e6), QPointF(-1e6, -1e6), Qt::LeftButton,
                               Qt::NoButton, Qt::NoModifier);
            sendingCancel_ = true;
            QCoreApplication::sendEvent(pressedWidget_, &cancel);
            sendingCancel_ = false;
        }
        dragDidBegin();
        QPointer<ScrollView> self(this);
        emit willBeginDragging();
        // A slot may delete the view; stop before touching members.
        if (!self)
            return true;
        if (auto *dg = scrollDelegate_.get())
            dg->scrollViewWillBeginDragging(this);
    }
    lastGlobal_ = global;
    // The content follows the pointer from the offset at the press: moving the pointer 30 up from
    // offset 100 gives 130.
    QPointF target = pressOffset_ - d;
    if (!canScrollHorizontally())
        target.setX(offset_.x());
    if (!canScrollVertically())
        target.setY(offset_.y());
    applyOffset(rubberBanded(target));
    return true;
}

void ScrollView::endDrag()
{
    QPointer<ScrollView> self(this);
    emit willEndDragging();
    if (!self)
        return;
    dragging_ = false;
    if (activeDragger() == this)
        activeDragger() = nullptr;
    // The nearest in-range offset, which brings a pulled-past edge back.
    QPointF target = clamped(offset_);
    if (paging_ && width() > 0 && height() > 0) {
        // Paging projects 0.15 of the velocity ahead and moves at most one page from where the
        // press began: on a 400-wide view pressed at x 800, a flick projected to 1500 still stops
        // at 1200.
        const QPointF projected = offset_ + velocity_ * 0.15;
        auto page = [](double value, double size, double start, double lo, double hi) {
            const double startPage = std::round(start / size);
            double p = std::round(value / size);
            p = std::clamp(p, startPage - 1, startPage + 1);
            return std::clamp(p * size, lo, hi);
        };
        const QPointF min = minimumContentOffset();
        const QPointF max = maximumContentOffset();
        target = QPointF(page(projected.x(), width(), pressOffset_.x(), min.x(), max.x()),
                         page(projected.y(), height(), pressOffset_.y(), min.y(), max.y()));
    }
    const double speed = std::hypot(velocity_.x(), velocity_.y());
    // A coast happens only without paging, from an offset already in range, at a speed above 50.
    const bool coast = !paging_ && target == offset_ && speed > 50;
    const bool willDecelerate = target != offset_ || coast;
    emit didEndDragging(willDecelerate);
    if (!self)
        return;
    if (auto *d = scrollDelegate_.get())
        d->scrollViewDidEndDragging(this, willDecelerate);
    if (!self)
        return;
    if (coast) {
        // Coasting slows down as the phone's does: the speed keeps 0.998 of itself each millisecond.
        const double duration = std::log(50.0 / speed) / (1000 * std::log(0.998));
        const double distance = speed * (1.0 - std::pow(0.998, duration * 1000)) / (1000 * -std::log(0.998));
        // The coast follows the release's direction and is clamped, so it stops at an end instead
        // of passing it.
        settleTo(clamped(offset_ + velocity_ / speed * distance), duration, true);
        return;
    }
    if (willDecelerate)
        settleTo(target, kSettleDuration, true);
}

void ScrollView::settleTo(const QPointF &target, double duration, bool decelerating)
{
    const QPointF from = offset_;
    decelerating_ = decelerating;
    QPointer<ScrollView> self(this);
    motion_ = Animation::run(
        this, duration, AnimationCurve::EaseOut,
        [self, from, target](double p) {
            if (self)
                self->applyOffset(from + (target - from) * p);
        },
        [self](bool finished) {
            // Only a finished settle ends the deceleration and emits didEndDecelerating; a
            // cancelled one is handled by stopMotion() and the press that caused it.
            if (!self || !finished)
                return;
            self->motion_ = nullptr;
            self->decelerating_ = false;
            emit self->didEndDecelerating();
            if (auto *d = self->scrollDelegate_.get())
                d->scrollViewDidEndDecelerating(self);
        });
}

void ScrollView::resizeEvent(QResizeEvent *)
{
    // Re-applying the content size refits the content widget to the new size and pulls back an
    // offset now past the end.
    setContentSize(contentSize_);
    contentOffsetChanged();
}

void ScrollView::wheelEvent(QWheelEvent *event)
{
    if (!scrollEnabled_) {
        event->ignore();
        return;
    }
    QPointF delta = !event->pixelDelta().isNull() ? QPointF(event->pixelDelta())
                                                   : QPointF(event->angleDelta()) / 120.0 * 44;
    const QPointF before = offset_;
    stopMotion();
    applyOffset(clamped(offset_ - delta));
    // A turn that cannot move the view is ignored so it goes on to the parent widget, such as an
    // outer scroll view.
    if (offset_ == before)
        event->ignore();
    else
        event->accept();
}
