#pragma once

#include "MapGeometry.h"
#include "RoutePlanner.h"

#include <QVector>
#include <optional>

// Map matching for guidance. A phone's fixes stray 20 to 40 m in a city, mostly to the side of the
// street the car drives along: a fix is placed on the stretch of the route that runs the way the
// car drives and lies beside it, however far to its side the fix strays (up to kStray), and a car
// is on the street of the grid that runs its way beside it. Plain computation.
class RouteMatcher {
public:
    // Farther than this to the side of every stretch of its way the car is off the route; the
    // street a moving car drives along is no farther from its fix.
    static constexpr double kStray = 50;
    // Degrees between the car's way and a stretch's within which it drives along that stretch.
    static constexpr double kHeadingTolerance = 50;
    // Metres past a stretch's end, or short of its start, within which the car is still in the
    // crossing between two stretches.
    static constexpr double kInCrossing = 10;
    // Metres back from the farthest point reached within which the route is still looked at.
    static constexpr double kBehind = 30;

    struct Match {
        double along = 0;  // metres along the route
        // Metres from the car to the route that count toward the way left: of a match, only the way
        // along the stretch's line to its nearer end when the car is beyond it (the stray to the
        // side is the fix's, not the car's); of the nearest point, the whole way.
        double gap = 0;
        double side = 0;   // of a match: metres to the side of the stretch, the fix's stray
        MapPoint point;    // where the car is: on the route, or on its street beyond it
    };

    RouteMatcher() = default;
    explicit RouteMatcher(const DrivingRoute &route);

    // The route's line and metres along it at each of its points.
    const QVector<MapPoint> &line() const { return line_; }
    const QVector<double> &along() const { return along_; }
    // Metres along the route where each step ends.
    const QVector<double> &stepEnds() const { return stepEnds_; }
    double length() const { return along_.isEmpty() ? 0.0 : along_.last(); }
    // Metres along the route where it joins the streets from a start beside them, and where it
    // leaves them for an end beside them (0 and the end itself for places on their streets): the
    // car drives between the two; past the second there is nothing left to drive.
    double streetStart() const { return streetStart_; }
    double streetEnd() const { return streetEnd_; }

    // Where on the route a car at `p`, moving `heading` (degrees clockwise from north) or standing,
    // is, not far behind `progress`: the stretch of its way it drives beside, the nearest of them;
    // none when it drives beside none (off the route, or turning where the route goes on).
    std::optional<Match> match(MapPoint p, std::optional<double> heading, double progress) const;
    // The nearest point of the route to `p`, whatever the car's way, not far behind `progress`.
    Match nearest(MapPoint p, double progress) const;

    // The point of the street a car at `p` moving `heading` drives along: the nearest line of the
    // street grid that runs its way, within kStray; none for a standing car, a heading along no
    // street, or no such line near.
    static std::optional<MapPoint> streetPosition(MapPoint p, std::optional<double> heading);

private:
    QVector<MapPoint> line_;
    QVector<double> along_;
    QVector<double> stepEnds_;
    double streetStart_ = 0;
    double streetEnd_ = 0;
};
