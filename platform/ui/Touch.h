#pragma once

class QMouseEvent;
class QWidget;

// The finger's touch as every widget that takes taps judges it: a touch that has moved more than
// kTapSlop points from where it went down is a drag, wherever it lifts, and its lift is no tap
// (a scroll view that takes such a drag over cancels the touch for the widget under it sooner).
namespace Touch {

constexpr double kTapSlop = 10;

// Starts following the touches of the whole application; once is enough, more calls do nothing.
// Widgets that take taps call it as they are made, so it follows every touch they can see.
void follow();
// Whether the touch going on (or the one that just lifted) has stayed within kTapSlop points of
// where it went down.
bool isTap();
// Whether this release of the left button, received by `widget`, ends a tap inside it.
bool endsTapInside(const QWidget *widget, const QMouseEvent *release);

} // namespace Touch
