#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>

class QWidget;

// A drag recognizer on a view (one finger: the left mouse button). The drag begins once the
// finger has moved a few points; from then on the view sees no more of that press (its own drag
// is cancelled). The action runs at the beginning, at every move and at the end of the drag.
class PanGestureRecognizer : public QObject {
    Q_OBJECT
public:
    enum class State { Possible, Began, Changed, Ended, Cancelled };
    static constexpr double kThreshold = 8.0;

    explicit PanGestureRecognizer(QWidget *view);

    QWidget *view() const { return view_; }
    State state() const { return state_; }
    // The finger's movement since the drag's press, in the view's points.
    QPointF translationInView() const { return translation_; }
    // Whether a press is being tracked or a drag runs.
    bool isTracking() const { return pressed_; }

signals:
    void action(PanGestureRecognizer *recognizer);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> view_;
    State state_ = State::Possible;
    QPointF start_;
    QPointF translation_;
    bool pressed_ = false;
};
