#pragma once

#include "MapGeometry.h"

#include <QString>
#include <QVector>
#include <optional>

// A named place of a route: its start, its end or a waypoint.
struct RoutePlace {
    MapCoordinate location;
    QString name;
};

// One stretch of a driving route: from its entrance, where the driver turns onto it, straight on.
struct DrivingStep {
    MapCoordinate entranceLocation;
    QString entranceInstruction; // "右转进入建国路，行驶320米"
    QString roadName;
    int direction = 0;           // the heading at the entrance in twelfths of a turn clockwise from north
    double distance = 0;         // metres
    double duration = 0;         // seconds
    QVector<MapPoint> points;    // from the entrance to the end of the stretch
    int pointsCount() const { return int(points.size()); }
};

struct DrivingRoute {
    RoutePlace starting;
    RoutePlace terminal;
    QVector<DrivingStep> steps;
    QVector<RoutePlace> wayPoints;
    double distance = 0; // metres
    double duration = 0; // seconds
};

// Plans a driving route on the street grid (StreetGrid): from the start to the nearest street (a
// start on it sets off along it), then the quickest way along the streets, with a cost for every
// turn and no turning back, to the end's nearest north-south or east-west street, and on to the end
// as the end of the last stretch; through the waypoints in their order. A start that is moving
// (its heading known) is on the nearest street running its way and sets off the way it heads: a car
// beside a crossing is on the street it drives along, not on the one it crosses, and is not sent
// back the way it came. Plain computation, safe on any thread.
class RoutePlanner {
public:
    // Farther apart than this, no route is planned (metres along the ground).
    static constexpr double kMaxDistance = 300000.0;
    // Closer than this, start and end are the same place.
    static constexpr double kMinDistance = 5.0;
    // A start (or waypoint) closer than this to its street is on it: the route sets off along the
    // street from there.
    static constexpr double kOnStreetDistance = 20.0;
    // A moving start this close to a street that runs its way is on it: fixes stray, and a car
    // drives on one side of a wide street.
    static constexpr double kOnStreetAlongHeadingDistance = 40.0;
    // A start on its street this close to the street across it is in their crossing (even a few
    // metres past it): it may set off along either.
    static constexpr double kInCrossingDistance = 10.0;
    // A heading farther than this from every street's way (degrees) says nothing about the street.
    static constexpr double kHeadingTolerance = 30.0;

    // `heading`: the way the start is moving, degrees clockwise from north; none for a place that
    // stands (a pin, a waypoint, a device that does not say).
    static std::optional<DrivingRoute> plan(const RoutePlace &from, const RoutePlace &to,
                                            const QVector<RoutePlace> &wayPoints = {},
                                            std::optional<double> heading = std::nullopt);

    // "320米", "1.5公里".
    static QString distanceText(double meters);
    // "北", "东北", ... for a direction code.
    static QString directionName(int direction);
    // The turn from a stretch heading `from` into one heading `to` (direction codes, any whole
    // numbers), in twelfths of a turn clockwise: 0 straight on, 3 right, 6 turning back, 9 left.
    static int clockwiseTurn(int from, int to);
};
