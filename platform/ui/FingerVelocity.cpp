#include "FingerVelocity.h"

#include <algorithm>

void FingerVelocity::begin(const QPointF &position, double time)
{
    samples_.clear();
    samples_.append({position, time});
}

void FingerVelocity::add(const QPointF &position, double time)
{
    if (!samples_.isEmpty() && time < samples_.last().time)
        time = samples_.last().time;
    samples_.append({position, time});
    // Only the window before the newest sample counts, and the sample at its start.
    while (samples_.size() > 2 && samples_.at(1).time <= time - kWindow)
        samples_.removeFirst();
}

QPointF FingerVelocity::positionAt(double time) const
{
    // Between two samples the finger is taken to have moved evenly; after the last, to be still.
    if (time <= samples_.first().time)
        return samples_.first().position;
    for (qsizetype i = 1; i < samples_.size(); ++i) {
        const Sample &before = samples_.at(i - 1);
        const Sample &after = samples_.at(i);
        if (time > after.time)
            continue;
        const double span = after.time - before.time;
        return span > 0 ? before.position + (after.position - before.position) * ((time - before.time) / span)
                        : after.position;
    }
    return samples_.last().position;
}

QPointF FingerVelocity::at(double time) const
{
    if (samples_.isEmpty())
        return {};
    // A touch younger than the window counts from its press.
    const double from = std::max(time - kWindow, samples_.first().time);
    const double span = time - from;
    if (span < kShortestSpan)
        return {};
    return (positionAt(time) - positionAt(from)) / span;
}
