/*
 * Implements the pull-to-refresh header and footer that ride on a ScrollView, just above the
 * content's top or just below its end. RefreshComponent follows the view's didScroll,
 * willEndDragging and contentSizeChanged signals and filters its resize and wheel events. From
 * these it re-places itself with place() and steps through Idle, Pulling and Refreshing in
 * setState(). The subclasses supply the geometry: how far the content is pulled past their edge,
 * where they sit, which inset edge they grow and which offset shows them fully. While refreshing,
 * the component's height is held as extra content inset until endRefreshing() gives it back, and a
 * timer turns the spinner drawn in paintEvent.
 */
#include "RefreshControl.h"

#include "Clock.h"
#include "Label.h"
#include "ScrollView.h"
#include "SystemFont.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <cmath>

namespace {
const QColor kTextColour(90, 90, 90);
constexpr double kIndicatorLeft = 30;    // the arrow's centre from the text block's left
constexpr double kTextBlockWidth = 180;  // labels and arrow are centred as one block
constexpr int kSpinnerSpokes = 12;
} // namespace

// Being a child of the scroll view lets place() use the view's own coordinates. The event filter
// installed last lets the component see the view's resize and wheel events before the view itself
// handles them.
RefreshComponent::RefreshComponent(ScrollView *scrollView, double height, QObject *target, Action action)
    : QWidget(scrollView), scrollView_(scrollView), height_(height), target_(target), action_(std::move(action))
{
    // Presses pass through to the scroll view beneath, so a drag begun on the component still
    // scrolls.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    stateLabel_ = new Label(this);
    stateLabel_->setObjectName(QStringLiteral("refreshStateLabel"));
    stateLabel_->setFont(boldSystemFont(14));
    stateLabel_->setAlignment(Qt::AlignCenter);
    QPalette palette = stateLabel_->palette();
    palette.setColor(QPalette::WindowText, kTextColour);
    stateLabel_->setPalette(palette);
    // A list that is shorter than its view still pulls.
    scrollView->setAlwaysBounceVertical(true);
    connect(scrollView, &ScrollView::didScroll, this, &RefreshComponent::scrolled);
    connect(scrollView, &ScrollView::willEndDragging, this, &RefreshComponent::willEndDragging);
    connect(scrollView, &ScrollView::contentSizeChanged, this, &RefreshComponent::place);
    scrollView->installEventFilter(this);
}

RefreshComponent::~RefreshComponent() = default;

void RefreshComponent::setState(State state)
{
    // Returning on an unchanged state keeps the stream of scroll events from restarting the
    // spinner or re-emitting stateChanged.
    if (state_ == state)
        return;
    state_ = state;
    stateLabel_->setText(textFor(state));
    if (state == State::Refreshing) {
        spinnerStep_ = 0;
        QPointer<RefreshComponent> self(this);
        // Each tick advances spinnerStep_ modulo 12 and repaints; the QPointer check makes a tick
        // that runs after this widget is destroyed do nothing.
        spinner_ = Timer::start(1.0 / kSpinnerSpokes, true, this, [self] {
            if (!self)
                return;
            self->spinnerStep_ = (self->spinnerStep_ + 1) % kSpinnerSpokes;
            self->update();
        });
    } else if (spinner_) {
        spinner_->invalidate();
        spinner_ = nullptr;
    }
    // The subclass hook runs before the repaint and the signal, so its labels already match when
    // listeners hear of the new state.
    stateDidChange();
    update();
    emit stateChanged(state);
}

void RefreshComponent::place()
{
    // placeY() already subtracts the content offset, so the component moves with the content;
    // raise() keeps it above the content widget, a sibling.
    setGeometry(0, int(std::lround(placeY())), scrollView_->width(), int(height_));
    raise();
}

void RefreshComponent::scrolled()
{
    place();
    // While refreshing, scrolling only moves the component; only endRefreshing() leaves that
    // state.
    if (state_ == State::Refreshing)
        return;
    // A real scroll discards wheel pull collected in eventFilter, so only unbroken turns at the
    // edge add up.
    wheelPulled_ = 0;
    // Only a drag can arm a refresh: a header dragged 60 points past the top reaches its 54-point
    // height and reads Pulling, one dragged 30 reads Idle, and a scroll that is not a drag falls
    // back to Idle.
    if (scrollView_->isDragging())
        setState(pullDistance() >= height_ ? State::Pulling : State::Idle);
    else
        setState(State::Idle);
}

// ScrollView emits willEndDragging before it picks where to settle, so the room reserved by
// beginRefreshing() is already part of the range it clamps to.
void RefreshComponent::willEndDragging()
{
    if (state_ == State::Pulling)
        beginRefreshing();
}

// Example: a header let go at offset y -80 with no inset counts as at the top, so setContentInset
// would snap it to -54; the offset is put back to -80 and the settle eases it from there.
void RefreshComponent::reserveWithOffsetKept(const std::function<void()> &change)
{
    // Changing the inset at the top edge would move the content at once: keep it where it is and
    // let the drag's settling (or an animation) move it.
    const QPointF offset = scrollView_->contentOffset();
    change();
    if (scrollView_->contentOffset() != offset)
        scrollView_->setContentOffset(offset);
}

// The state changes before the inset grows because placeY() and endOffset() count the reserved
// room only while isRefreshing(); any didScroll fired inside setContentInset then places the
// component exactly where it already was.
void RefreshComponent::beginRefreshing()
{
    if (state_ == State::Refreshing)
        return;
    wheelPulled_ = 0;
    setState(State::Refreshing);
    // Without a drag, the offset is then animated to refreshingOffset(), for the header the new
    // top edge.
    reserveWithOffsetKept([this] { reserveRoom(true); });
    place();
    // A drag that ends settles inside the new room by itself.
    if (!scrollView_->isDragging())
        scrollView_->setContentOffset(refreshingOffset(), true);
    // The action runs last, after the room is reserved and the component placed.
    runAction();
}

void RefreshComponent::runAction()
{
    // target_ is a QPointer: once the target object is destroyed, the action is skipped.
    if (target_ && action_)
        action_();
}

void RefreshComponent::endRefreshing()
{
    if (state_ != State::Refreshing)
        return;
    // Idle is set before the inset shrinks for the same reason as in beginRefreshing(): placement
    // stops counting the room at the moment it leaves the inset.
    setState(State::Idle);
    reserveWithOffsetKept([this] { reserveRoom(false); });
    place();
    // A drag in progress settles into the smaller range itself when it is released.
    if (scrollView_->isDragging())
        return;
    const QPointF offset = scrollView_->contentOffset();
    const QPointF min = scrollView_->minimumContentOffset();
    const QPointF max = scrollView_->maximumContentOffset();
    // The current offset clamped to the reduced range: a header shown at y -54 clamps to 0 once
    // the top inset drops back to 0, and is animated there.
    const QPointF inside(offset.x(), std::clamp(offset.y(), min.y(), max.y()));
    // A move into the refreshing room still under way would otherwise come to rest there.
    if (inside != offset || scrollView_->isMoving())
        scrollView_->setContentOffset(inside, true);
}

// A resize re-places the component so its width follows the view; a wheel turn away from the edge,
// or while refreshing, clears the collected pull and goes on to ScrollView::wheelEvent.
bool RefreshComponent::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == scrollView_ && event->type() == QEvent::Resize)
        place();
    if (watched != scrollView_ || event->type() != QEvent::Wheel || !scrollView_->isScrollEnabled())
        return false;
    auto *wheel = static_cast<QWheelEvent *>(event);
    // Same conversion as ScrollView::wheelEvent: one notch of 120 angle units counts as 44 points,
    // so one notch at the top stays under the header's 54 and the second (88 in all) begins
    // refreshing.
    const QPointF delta = !wheel->pixelDelta().isNull() ? QPointF(wheel->pixelDelta())
                                                         : QPointF(wheel->angleDelta()) / 120.0 * 44;
    const double pull = wheelPull(delta);
    if (pull <= 0 || state_ == State::Refreshing) {
        wheelPulled_ = 0;
        return false;
    }
    // Turning on past the edge pulls the component out, as far as a drag would have to.
    wheelPulled_ += pull;
    if (wheelPulled_ >= height_)
        beginRefreshing();
    // Returning true keeps the consumed turn from the scroll view.
    wheel->accept();
    return true;
}

// The 180-point text block is centred and the arrow sits 30 points left of it, but never nearer
// than 20 to the left: at width 320 the block starts at 70 and the arrow is at x 40; at width 200
// it would be -20 and is held at 20.
QPointF RefreshComponent::indicatorCentre() const
{
    const double left = (width() - kTextBlockWidth) / 2;
    return QPointF(std::max(20.0, left - kIndicatorLeft), height_ / 2);
}

// With a second label the height splits in half with 4-point margins: for the 54-point header the
// state label covers y 4 to 27 and the second 27 to 50.
void RefreshComponent::layoutLabels(QLabel *second)
{
    if (!second) {
        stateLabel_->setGeometry(0, 0, width(), int(height_));
        return;
    }
    const int half = int(height_ / 2);
    stateLabel_->setGeometry(0, 4, width(), half - 4);
    second->setGeometry(0, half, width(), int(height_) - half - 4);
}

void RefreshComponent::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF c = indicatorCentre();
    if (state_ == State::Refreshing) {
        // A spinner of fading spokes, its brightest spoke going round.
        for (int i = 0; i < kSpinnerSpokes; ++i) {
            const double angle = 2 * M_PI * i / kSpinnerSpokes;
            // age is how many steps ago spoke i was the bright one; alpha falls by 0.75/12 per
            // step, from 1 at age 0 to 0.3125 at age 11.
            const int age = (spinnerStep_ - i + kSpinnerSpokes) % kSpinnerSpokes;
            QColor colour = kTextColour;
            colour.setAlphaF(1.0 - 0.75 * age / kSpinnerSpokes);
            painter.setPen(QPen(colour, 2.2, Qt::SolidLine, Qt::RoundCap));
            // Angle 0 points straight up (y grows downwards) and turns clockwise; each spoke runs
            // from 5 to 10 points out from the centre.
            const QPointF dir(std::sin(angle), -std::cos(angle));
            painter.drawLine(c + dir * 5, c + dir * 10);
        }
        return;
    }
    // The arrow: towards the content edge while idle, turned round once letting go will refresh.
    const bool down = arrowPointsDownWhenIdle() == (state_ == State::Idle);
    const double s = down ? 1 : -1;
    painter.setPen(QPen(kTextColour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // s flips the whole shape vertically: a 21-point shaft with the head's tip 11 points out in
    // the arrow's direction.
    painter.drawLine(c + QPointF(0, -11 * s), c + QPointF(0, 10 * s));
    QPainterPath head;
    head.moveTo(c + QPointF(-6, 4 * s));
    head.lineTo(c + QPointF(0, 11 * s));
    head.lineTo(c + QPointF(6, 4 * s));
    painter.drawPath(head);
}

// The header.

RefreshHeader::RefreshHeader(ScrollView *scrollView, QObject *target, Action action)
    : RefreshComponent(scrollView, kHeight, target, std::move(action))
{
    setObjectName(QStringLiteral("refreshHeader"));
    timeLabel_ = new Label(this);
    timeLabel_->setObjectName(QStringLiteral("refreshTimeLabel"));
    timeLabel_->setFont(boldSystemFont(12));
    timeLabel_->setAlignment(Qt::AlignCenter);
    timeLabel_->setPalette(stateLabel()->palette());
    // The text is set directly because setState(Idle) returns early while the state is already
    // Idle.
    stateLabel()->setText(textFor(State::Idle));
    // No refresh has ended yet: the invalid time gives the no-record text.
    timeLabel_->setText(lastUpdatedText(QDateTime(), Clock::nowDateTime()));
    setGeometry(0, int(placeY()), scrollView->width(), int(kHeight));
    show();
}

// Picks the shortest format that is unambiguous against now: on the same day only the time with a
// literal prefix, in the same year month and day too, otherwise the full date.
QString RefreshHeader::lastUpdatedText(const QDateTime &time, const QDateTime &now)
{
    if (!time.isValid())
        return QStringLiteral("最后更新：无记录");
    QString when;
    if (time.date() == now.date())
        when = time.toString(QStringLiteral("今天 HH:mm"));
    else if (time.date().year() == now.date().year())
        when = time.toString(QStringLiteral("MM-dd HH:mm"));
    else
        when = time.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    return QStringLiteral("最后更新：%1").arg(when);
}

double RefreshHeader::pullDistance() const
{
    // Positive when the content is pulled down past its top: offset y -60 with no inset gives 60.
    return scrollView()->minimumContentOffset().y() - scrollView()->contentOffset().y();
}

void RefreshHeader::reserveRoom(bool reserve)
{
    QMarginsF inset = scrollView()->contentInset();
    // Adds or removes exactly kHeight, so other top inset set on the view is kept, and each
    // reserve needs one matching release.
    inset.setTop(inset.top() + (reserve ? kHeight : -kHeight));
    scrollView()->setContentInset(inset);
}

QPointF RefreshHeader::refreshingOffset() const
{
    // The top edge once the room is reserved, which shows all 54 points of the header.
    return QPointF(scrollView()->contentOffset().x(), scrollView()->minimumContentOffset().y());
}

double RefreshHeader::placeY() const
{
    // Right above the content's top (and above the room the header takes while refreshing).
    const double top = -scrollView()->contentInset().top() + (isRefreshing() ? kHeight : 0);
    // Example: no inset at offset -60 gives -54 + 60 = 6, so the header's bottom is at y 60, on
    // the content's top; while refreshing with inset 54, top is 0 and the result is the same.
    return top - kHeight - scrollView()->contentOffset().y();
}

double RefreshHeader::wheelPull(const QPointF &delta) const
{
    // Within half a point of the top, a turn upwards (positive y) counts as pull; elsewhere it
    // only scrolls.
    const bool atTop = scrollView()->contentOffset().y() <= scrollView()->minimumContentOffset().y() + 0.5;
    return atTop ? delta.y() : 0;
}

QString RefreshHeader::textFor(State state) const
{
    switch (state) {
    case State::Idle:
        return QStringLiteral("下拉可以刷新");
    case State::Pulling:
        return QStringLiteral("松开立即刷新");
    case State::Refreshing:
        return QStringLiteral("正在刷新数据中...");
    }
    return {};
}

void RefreshHeader::stateDidChange()
{
    // wasRefreshing_ remembers the previous state, so leaving Refreshing stamps the current time
    // as the last update; going Idle or Pulling re-formats the stored time against the current
    // clock so the day-based format stays right.
    if (wasRefreshing_ && !isRefreshing()) {
        lastUpdated_ = Clock::nowDateTime();
        timeLabel_->setText(lastUpdatedText(lastUpdated_, lastUpdated_));
    } else if (state() == State::Pulling || state() == State::Idle) {
        timeLabel_->setText(lastUpdatedText(lastUpdated_, Clock::nowDateTime()));
    }
    wasRefreshing_ = isRefreshing();
}

// Two lines: the state on top, the last-updated time below.
void RefreshHeader::resizeEvent(QResizeEvent *) { layoutLabels(timeLabel_); }

// The footer.

RefreshFooter::RefreshFooter(ScrollView *scrollView, QObject *target, Action action)
    : RefreshComponent(scrollView, kHeight, target, std::move(action))
{
    setObjectName(QStringLiteral("refreshFooter"));
    // Set directly, as in the header, since setState(Idle) would do nothing.
    stateLabel()->setText(textFor(State::Idle));
    setGeometry(0, int(placeY()), scrollView->width(), int(kHeight));
    show();
}

// The end without the footer's own room, never below the minimum so a short list ends at its top.
// Example: content 1000 high in a 600 view gives 400, also while refreshing with 44 reserved;
// content 300 high gives 0.
double RefreshFooter::endOffset() const
{
    const ScrollView *sv = scrollView();
    const double bottom = sv->contentInset().bottom() - (isRefreshing() ? kHeight : 0);
    return std::max(sv->minimumContentOffset().y(), sv->contentSize().height() + bottom - sv->height());
}

// Positive past the end: offset 450 against an end of 400 gives 50, more than the 44 needed to
// arm.
double RefreshFooter::pullDistance() const { return scrollView()->contentOffset().y() - endOffset(); }

void RefreshFooter::reserveRoom(bool reserve)
{
    QMarginsF inset = scrollView()->contentInset();
    // Adds or removes exactly kHeight at the bottom, keeping any other bottom inset.
    inset.setBottom(inset.bottom() + (reserve ? kHeight : -kHeight));
    scrollView()->setContentInset(inset);
}

QPointF RefreshFooter::refreshingOffset() const
{
    // Brings the reserved 44 points into view: 400 + 44 = 444, the view's maximum while
    // refreshing.
    return QPointF(scrollView()->contentOffset().x(), endOffset() + kHeight);
}

// Example: end 400 in a 600-high view puts the footer at y 600 at rest, just below the view;
// pulling to 450 brings it up to 550.
double RefreshFooter::placeY() const
{
    // Right below the end of the content, or below the view's bottom when the content is shorter.
    return endOffset() + scrollView()->height() - scrollView()->contentOffset().y();
}

double RefreshFooter::wheelPull(const QPointF &delta) const
{
    // At the end a turn downwards (negative y) is pull, hence the sign flip against the header.
    const bool atEnd = scrollView()->contentOffset().y() >= scrollView()->maximumContentOffset().y() - 0.5;
    return atEnd ? -delta.y() : 0;
}

QString RefreshFooter::textFor(State state) const
{
    switch (state) {
    case State::Idle:
        return QStringLiteral("上拉可以加载更多");
    case State::Pulling:
        return QStringLiteral("松开立即加载更多");
    case State::Refreshing:
        return QStringLiteral("正在加载更多的数据...");
    }
    return {};
}

// A single label filling the whole 44-point height.
void RefreshFooter::resizeEvent(QResizeEvent *) { layoutLabels(nullptr); }
