/*
 * Turns left-button press, move and release on one view into a pan gesture, using an event filter
 * on that view. A press records the start and passes through. Moves under the threshold are
 * swallowed without any signal. Past the threshold the state becomes Began, then Changed, and
 * action() is emitted on each move. A release after a drag emits Ended and then resets to
 * Possible.
 */
#include "PanGestureRecognizer.h"

#include <QMouseEvent>
#include <QWidget>
#include <cmath>

PanGestureRecognizer::PanGestureRecognizer(QWidget *view) : QObject(view), view_(view)
{
    view->installEventFilter(this);
}

bool PanGestureRecognizer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != view_)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() != Qt::LeftButton)
            return false;
        pressed_ = true;
        state_ = State::Possible;
        start_ = e->position();
        translation_ = {};
        return false; // the view sees the press (a tap stays a tap)
    }
    case QEvent::MouseMove: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (!pressed_)
            return false;
        translation_ = e->position() - start_;
        if (state_ == State::Possible) {
            // Distance from the press: a move of (5, 6) is about 7.8 and is swallowed; a move of
            // (6, 6) is about 8.5 and begins the drag.
            if (std::hypot(translation_.x(), translation_.y()) < kThreshold)
                return true;
            state_ = State::Began;
        } else {
            state_ = State::Changed;
        }
        emit action(this);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (!pressed_ || e->button() != Qt::LeftButton)
            return false;
        pressed_ = false;
        // A release without a drag passes through, so the view completes its click.
        if (state_ == State::Possible)
            return false; // a tap
        translation_ = e->position() - start_;
        state_ = State::Ended;
        emit action(this);
        // Reset only after listeners have read Ended, so the next press starts from Possible.
        state_ = State::Possible;
        return true;
    }
    default:
        return false;
    }
}
