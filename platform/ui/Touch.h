#pragma once

class QMouseEvent;
class QWidget;

// The finger's touch as every widget that takes taps judges it: a touch that has moved more than
// kTapSlop points from where it went down is a drag, wherever it lifts, and its lift is no tap
// (a scroll view that takes such a drag over cancels the touch for the widget under it sooner).
// The touches are followed from the application object's start.
namespace Touch {

constexpr double kTapSlop = 10;

// Whether the touch going on (or the one that just lifted) has stayed within kTapSlop points of
// where it went down.
bool isTap();
// Whether this release of the left button, received by `widget`, ends a tap inside it.
bool endsTapInside(const QWidget *widget, const QMouseEvent *release);

} // namespace Touch
