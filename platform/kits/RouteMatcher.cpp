#include "RouteMatcher.h"

#include "StreetGrid.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
// The way from a to b, degrees clockwise from north (map y grows southwards).
double wayOf(MapPoint a, MapPoint b) { return std::atan2(b.x - a.x, a.y - b.y) * 180.0 / M_PI; }

double angleBetween(double a, double b) { return std::abs(std::remainder(a - b, 360.0)); }
} // namespace

RouteMatcher::RouteMatcher(const DrivingRoute &route)
{
    double meters = 0;
    for (const DrivingStep &step : route.steps) {
        for (const MapPoint &p : step.points) {
            if (!line_.isEmpty()) {
                const double d = MapGeometry::metersBetweenMapPoints(line_.last(), p);
                if (d < 0.01)
                    continue;
                meters += d;
            }
            line_.append(p);
            along_.append(meters);
        }
        stepEnds_.append(meters);
    }
    streetEnd_ = meters;
    // A step runs straight on: a bend at the start of the first one is the way from a start beside
    // its street onto it, and one at the end of the last is the way off the street to an end beside
    // it. The car drives neither: a fix there strays to the side of the street.
    if (!route.steps.isEmpty()) {
        auto bends = [](MapPoint a, MapPoint corner, MapPoint b) {
            return MapGeometry::metersBetweenMapPoints(a, corner) >= 0.01 && MapGeometry::metersBetweenMapPoints(corner, b) >= 0.01
                && angleBetween(wayOf(a, corner), wayOf(corner, b)) > 20;
        };
        const QVector<MapPoint> &first = route.steps.first().points;
        if (first.size() >= 3 && bends(first[0], first[1], first[2]))
            streetStart_ = MapGeometry::metersBetweenMapPoints(first[0], first[1]);
        const QVector<MapPoint> &last = route.steps.last().points;
        const qsizetype n = last.size();
        if (n >= 3 && bends(last[n - 3], last[n - 2], last[n - 1]))
            streetEnd_ = meters - MapGeometry::metersBetweenMapPoints(last[n - 2], last[n - 1]);
        if (streetEnd_ - streetStart_ < 0.01) { // no street between: the route is all the way there
            streetStart_ = 0;
            streetEnd_ = meters;
        }
    }
}

std::optional<RouteMatcher::Match> RouteMatcher::match(MapPoint p, std::optional<double> heading, double progress) const
{
    if (line_.size() < 2)
        return std::nullopt;
    const double perMeter = MapGeometry::mapPointsPerMeterAtLatitude(MapGeometry::coordinateForMapPoint(p).latitude);
    const double firstStepEnd = stepEnds_.value(0);
    std::optional<Match> best;
    double bestScore = std::numeric_limits<double>::infinity();
    for (int i = 0; i + 1 < line_.size(); ++i) {
        if (along_[i + 1] < progress - kBehind)
            continue;
        if (along_[i + 1] <= streetStart_ + 0.01 || along_[i] >= streetEnd_ - 0.01)
            continue; // off the street
        const MapPoint a = line_[i], b = line_[i + 1];
        const double length = along_[i + 1] - along_[i];
        if (heading && angleBetween(*heading, wayOf(a, b)) > kHeadingTolerance)
            continue;
        const double dx = (b.x - a.x) / perMeter, dy = (b.y - a.y) / perMeter;
        const double ux = dx / length, uy = dy / length;
        const double px = (p.x - a.x) / perMeter, py = (p.y - a.y) / perMeter;
        const double t = px * ux + py * uy;          // metres along the stretch
        const double side = std::abs(px * uy - py * ux); // metres to its side
        if (side > kStray)
            continue;
        // Behind the route's first stretch of street the car is still setting off; past its last
        // one it is at the end; elsewhere it is in the crossing only a few metres beyond.
        const double before = along_[i] < firstStepEnd ? kStray : kInCrossing;
        const bool lastStreet = along_[i + 1] >= streetEnd_ - 0.01 && along_[i] < streetEnd_;
        const double past = lastStreet ? std::numeric_limits<double>::infinity() : kInCrossing;
        if (t < -before || t > length + past)
            continue;
        const double on = std::clamp(t, 0.0, length);
        const double gap = lastStreet && t > length ? 0.0 : std::abs(t - on);
        const double score = side + gap;
        if (score < bestScore) {
            bestScore = score;
            // On the stretch's street, also in the crossing past its end or before its start.
            best = Match{along_[i] + on, gap, side, {a.x + (b.x - a.x) * t / length, a.y + (b.y - a.y) * t / length}};
        }
    }
    return best;
}

RouteMatcher::Match RouteMatcher::nearest(MapPoint p, double progress) const
{
    Match best;
    double bestOff = std::numeric_limits<double>::infinity();
    if (line_.isEmpty())
        return best;
    const double perMeter = MapGeometry::mapPointsPerMeterAtLatitude(MapGeometry::coordinateForMapPoint(p).latitude);
    for (int i = 0; i + 1 < line_.size(); ++i) {
        if (along_[i + 1] < progress - kBehind)
            continue;
        const MapPoint a = line_[i], b = line_[i + 1];
        const double dx = b.x - a.x, dy = b.y - a.y;
        const double len2 = dx * dx + dy * dy;
        const double t = len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0) : 0.0;
        const MapPoint on{a.x + t * dx, a.y + t * dy};
        const double off = std::hypot(on.x - p.x, on.y - p.y) / perMeter;
        if (off < bestOff) {
            bestOff = off;
            best = Match{along_[i] + t * (along_[i + 1] - along_[i]), off, 0, on};
        }
    }
    if (!std::isfinite(bestOff)) // everything lies behind: the route's last point
        best = Match{along_.last(), MapGeometry::metersBetweenMapPoints(p, line_.last()), 0, line_.last()};
    return best;
}

std::optional<MapPoint> RouteMatcher::streetPosition(MapPoint p, std::optional<double> heading)
{
    if (!heading || !std::isfinite(*heading))
        return std::nullopt;
    const double degrees = std::fmod(std::fmod(*heading, 360.0) + 360.0, 360.0);
    const double quarter = std::round(degrees / 90.0);
    if (std::abs(degrees - quarter * 90.0) > RoutePlanner::kHeadingTolerance)
        return std::nullopt;
    const bool northSouth = int(quarter) % 2 == 0;
    const double spacing = StreetGrid::kLaneSpacing;
    const MapPoint foot = northSouth ? MapPoint{std::round(p.x / spacing) * spacing, p.y}
                                     : MapPoint{p.x, std::round(p.y / spacing) * spacing};
    if (MapGeometry::metersBetweenMapPoints(p, foot) > kStray)
        return std::nullopt;
    return foot;
}
