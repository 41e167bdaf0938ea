#pragma once

#include "FingerVelocity.h"
#include "WeakDelegate.h"

#include <QMarginsF>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QWidget>

class Animation;
class ScrollView;

// Told as a scroll view moves. Every operation is optional.
class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView *scrollView) { Q_UNUSED(scrollView); }
    virtual void scrollViewWillBeginDragging(ScrollView *scrollView) { Q_UNUSED(scrollView); }
    // `willDecelerate`: the view goes on moving (coasting, settling on a page or bouncing back).
    virtual void scrollViewDidEndDragging(ScrollView *scrollView, bool willDecelerate)
    {
        Q_UNUSED(scrollView);
        Q_UNUSED(willDecelerate);
    }
    virtual void scrollViewDidEndDecelerating(ScrollView *scrollView) { Q_UNUSED(scrollView); }
    virtual void scrollViewDidEndScrollingAnimation(ScrollView *scrollView) { Q_UNUSED(scrollView); }
};

// A view that shows part of a larger content and moves it as a finger (a mouse) drags anywhere
// inside it, over buttons too: a drag that goes past a few points takes the touch from the button
// it started on. Past the ends it gives way with resistance and springs back when let go (unless
// bounces is off); with paging on it settles on whole pages. Motion runs on the platform Clock.
//
// Content goes into contentView(); its size is contentSize(). The offset is the content point at
// the view's top left; at rest it lies between -contentInset (top, left) and
// contentSize + contentInset (bottom, right) - the view's size.
class ScrollView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kDragThreshold = 8;
    static constexpr double kSettleDuration = 0.3;

    explicit ScrollView(QWidget *parent = nullptr);
    ~ScrollView() override;

    QWidget *contentView() const { return content_; }
    void setContentSize(const QSizeF &size);
    QSizeF contentSize() const { return contentSize_; }
    void setContentInset(const QMarginsF &inset);
    QMarginsF contentInset() const { return contentInset_; }
    QPointF contentOffset() const { return offset_; }
    void setContentOffset(const QPointF &offset, bool animated = false);
    // Whether the offset is still moving by itself (an animated change, coasting or settling).
    bool isMoving() const { return !motion_.isNull(); }
    // Moves as little as needed to show the rect (content coordinates).
    void scrollRectToVisible(const QRectF &rect, bool animated);
    QPointF minimumContentOffset() const;
    QPointF maximumContentOffset() const;

    void setDelegate(ScrollViewDelegate *delegate) { scrollDelegate_ = delegate; }
    ScrollViewDelegate *scrollDelegate() const { return scrollDelegate_.get(); }

    void setScrollEnabled(bool enabled);
    bool isScrollEnabled() const { return scrollEnabled_; }
    void setPagingEnabled(bool enabled) { paging_ = enabled; }
    bool isPagingEnabled() const { return paging_; }
    void setBounces(bool bounces) { bounces_ = bounces; }
    bool bounces() const { return bounces_; }
    void setAlwaysBounceVertical(bool always) { alwaysBounceVertical_ = always; }
    void setAlwaysBounceHorizontal(bool always) { alwaysBounceHorizontal_ = always; }

    bool isTracking() const { return tracking_; }
    bool isDragging() const { return dragging_; }
    bool isDecelerating() const { return decelerating_; }

signals:
    void didScroll();
    void willBeginDragging();
    // The finger lifts, before the view decides where it settles (a change of the inset here counts).
    void willEndDragging();
    void didEndDragging(bool willDecelerate);
    void didEndDecelerating();
    void contentSizeChanged();

protected:
    // The offset changed (subclasses lay out what they show).
    virtual void contentOffsetChanged() {}
    // A drag took over the touch (subclasses drop a pending tap).
    virtual void dragDidBegin() {}

    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    bool canScrollHorizontally() const;
    bool canScrollVertically() const;
    void applyOffset(const QPointF &offset);
    QPointF clamped(const QPointF &offset) const;
    QPointF rubberBanded(const QPointF &offset) const;
    void endDrag();
    // Eases out to `target` over `duration` seconds; the end of the motion is told as the end of decelerating.
    void settleTo(const QPointF &target, double duration, bool decelerating);
    void stopMotion();

    QWidget *content_ = nullptr;
    QSizeF contentSize_;
    QMarginsF contentInset_;
    QPointF offset_;
    WeakDelegate<ScrollViewDelegate> scrollDelegate_;
    bool scrollEnabled_ = true;
    bool paging_ = false;
    bool bounces_ = true;
    bool alwaysBounceVertical_ = false;
    bool alwaysBounceHorizontal_ = false;
    // The touch.
    bool tracking_ = false;
    bool dragging_ = false;
    bool decelerating_ = false;
    QPointF pressGlobal_;
    QPointF pressOffset_;
    QPointF lastGlobal_;
    FingerVelocity finger_;
    QPointF velocity_;  // points a second, of the content's motion, as the finger lifts
    QPointer<QWidget> pressedWidget_;
    bool sendingCancel_ = false;
    QPointer<Animation> motion_;
    // The motion began while a press was on its way to this view (see setContentOffset).
    bool motionFromPress_ = false;
};
