#pragma once

#include <QList>
#include <QPointF>

// The speed a finger lifts with, as every scroll view, picker wheel and pager takes it: the
// finger's mean velocity over the last kWindow seconds of the touch, up to the moment it lifts.
// A finger that rested that long before lifting has no speed, so nothing coasts after it; a quick
// flick lifts with the speed it had. Times are the platform Clock's seconds.
class FingerVelocity {
public:
    static constexpr double kWindow = 0.1;
    // A touch shorter than this has no speed to tell.
    static constexpr double kShortestSpan = 0.001;

    // The finger went down.
    void begin(const QPointF &position, double time);
    // The finger is at `position` at `time` (a move, or where it lifts).
    void add(const QPointF &position, double time);
    // Points a second, at `time` (at or after the last position added); none when (almost) no time passed.
    QPointF at(double time) const;

private:
    struct Sample {
        QPointF position;
        double time;
    };
    QPointF positionAt(double time) const;

    QList<Sample> samples_;
};
