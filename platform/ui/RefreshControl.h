#pragma once

#include <QDateTime>
#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
class ScrollView;
class Timer;

// Pull-to-refresh for a scroll view (a table). The header waits above the content: pulled down far
// enough and let go it starts refreshing and stays in view until endRefreshing(); the footer does
// the same below the end of the content for loading more. A driver pulls with the mouse, or turns
// the wheel on past the top or the end; code starts and ends them too. The action runs on the
// target object and never after it is gone. Both belong to the scroll view they sit on.
class RefreshComponent : public QWidget {
    Q_OBJECT
public:
    enum class State { Idle, Pulling, Refreshing };
    using Action = std::function<void()>;

    ~RefreshComponent() override;

    State state() const { return state_; }
    bool isRefreshing() const { return state_ == State::Refreshing; }
    // Moves into view, shows the refreshing text and runs the action (once, even when asked again
    // while refreshing).
    void beginRefreshing();
    // Back to idle; the scroll view gives back the room the component took.
    void endRefreshing();
    double height() const { return height_; }
    QLabel *stateLabel() const { return stateLabel_; }

signals:
    void stateChanged(RefreshComponent::State state);

protected:
    RefreshComponent(ScrollView *scrollView, double height, QObject *target, Action action);

    ScrollView *scrollView() const { return scrollView_; }
    // How far the content is pulled past the component's edge, in points (negative when it is not).
    virtual double pullDistance() const = 0;
    // Gives the scroll view the component's room (or takes it back).
    virtual void reserveRoom(bool reserve) = 0;
    // The offset at which the refreshing component is fully in view.
    virtual QPointF refreshingOffset() const = 0;
    // Where the component sits now, in the scroll view's coordinates.
    virtual double placeY() const = 0;
    // A wheel turn that would go past this component's edge: positive amounts pull it out.
    virtual double wheelPull(const QPointF &delta) const = 0;
    virtual QString textFor(State state) const = 0;
    virtual void stateDidChange() {}

    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

    // The arrow's centre in the component (the spinner takes its place while refreshing).
    QPointF indicatorCentre() const;
    // True for the arrow of the header (points down until pulled far enough).
    virtual bool arrowPointsDownWhenIdle() const = 0;
    void reserveWithOffsetKept(const std::function<void()> &change);
    void layoutLabels(QLabel *second);

private:
    void setState(State state);
    void place();
    void scrolled();
    void willEndDragging();
    void runAction();

    ScrollView *scrollView_;
    double height_;
    QPointer<QObject> target_;
    Action action_;
    State state_ = State::Idle;
    QLabel *stateLabel_ = nullptr;
    double wheelPulled_ = 0;
    QPointer<Timer> spinner_;
    int spinnerStep_ = 0;
};

class RefreshHeader : public RefreshComponent {
    Q_OBJECT
public:
    static constexpr double kHeight = 54;

    RefreshHeader(ScrollView *scrollView, QObject *target, Action action);

    // When the last refresh ended; invalid before the first.
    QDateTime lastUpdatedTime() const { return lastUpdated_; }
    QLabel *lastUpdatedTimeLabel() const { return timeLabel_; }
    // "最后更新：%@" of a time as the header writes it, "最后更新：无记录" for an invalid one.
    static QString lastUpdatedText(const QDateTime &time, const QDateTime &now);

protected:
    double pullDistance() const override;
    void reserveRoom(bool reserve) override;
    QPointF refreshingOffset() const override;
    double placeY() const override;
    double wheelPull(const QPointF &delta) const override;
    QString textFor(State state) const override;
    bool arrowPointsDownWhenIdle() const override { return true; }
    void stateDidChange() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QLabel *timeLabel_ = nullptr;
    QDateTime lastUpdated_;
    bool wasRefreshing_ = false;
};

// The footer that shows when the content is pulled up past its end.
class RefreshFooter : public RefreshComponent {
    Q_OBJECT
public:
    static constexpr double kHeight = 44;

    RefreshFooter(ScrollView *scrollView, QObject *target, Action action);

protected:
    double pullDistance() const override;
    void reserveRoom(bool reserve) override;
    QPointF refreshingOffset() const override;
    double placeY() const override;
    double wheelPull(const QPointF &delta) const override;
    QString textFor(State state) const override;
    bool arrowPointsDownWhenIdle() const override { return false; }
    void resizeEvent(QResizeEvent *event) override;

private:
    // The greatest offset without the footer's own room.
    double endOffset() const;
};
