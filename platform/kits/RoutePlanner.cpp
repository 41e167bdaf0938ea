#include "RoutePlanner.h"

#include "StreetGrid.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <queue>
#include <vector>

namespace {
constexpr int kMaxLinesPerAxis = 240;
constexpr double kTurnCost = 15.0; // seconds a turn costs the driver
constexpr double kSame = 1e-6;     // map points that count as the same place

enum Direction { North = 0, East = 1, South = 2, West = 3, None = 4 };

// The point where a place meets its nearest grid line, and that line.
struct Foot {
    MapPoint point;
    bool vertical = false; // on a north-south line
    qint64 line = 0;       // grid index of that line
};

struct Grid {
    double spacing = StreetGrid::kLaneSpacing;
    qint64 lanesPerLine = 1;
    qint64 i0 = 0, i1 = 0, j0 = 0, j1 = 0;
    qint64 ny() const { return j1 - j0 + 1; }
    int nodeCount() const { return int((i1 - i0 + 1) * ny()); }
    int id(qint64 i, qint64 j) const { return int((i - i0) * ny() + (j - j0)); }
    StreetGrid::Class classOf(qint64 line) const { return StreetGrid::classOfLine(line * lanesPerLine); }
};

// Where the search stands: a crossing of the grid, or the start's or the end's foot.
struct Place {
    MapPoint point;
    bool onVertical = false, onHorizontal = false;
    qint64 i = 0, j = 0;
};

bool samePoint(MapPoint a, MapPoint b) { return std::fabs(a.x - b.x) < kSame && std::fabs(a.y - b.y) < kSame; }

// Where a place meets its nearest north-south line and its nearest east-west line, the nearer first.
std::array<Foot, 2> feetOf(const Grid &g, MapPoint p)
{
    const qint64 iv = qint64(std::llround(p.x / g.spacing));
    const qint64 jh = qint64(std::llround(p.y / g.spacing));
    const Foot vertical{{double(iv) * g.spacing, p.y}, true, iv};
    const Foot horizontal{{p.x, double(jh) * g.spacing}, false, jh};
    if (std::fabs(p.x - vertical.point.x) <= std::fabs(p.y - horizontal.point.y))
        return {vertical, horizontal};
    return {horizontal, vertical};
}

int directionCode(MapPoint from, MapPoint to)
{
    // Map y grows southwards; the code counts twelfths of a turn clockwise from north.
    const double angle = std::atan2(to.x - from.x, from.y - to.y) * 180.0 / M_PI;
    int code = int(std::lround(angle / 30.0)) % 12;
    return code < 0 ? code + 12 : code;
}

// The grid direction of a heading in degrees clockwise from north, or None when it runs along no street.
int directionOfHeading(std::optional<double> heading)
{
    if (!heading || !std::isfinite(*heading))
        return None;
    const double degrees = std::fmod(std::fmod(*heading, 360.0) + 360.0, 360.0);
    const double quarter = std::round(degrees / 90.0);
    if (std::fabs(degrees - quarter * 90.0) > RoutePlanner::kHeadingTolerance)
        return None;
    return int(quarter) % 4; // North, East, South, West
}

struct Leg {
    QVector<MapPoint> points;  // S, feet and crossings, E
    QVector<QString> roads;    // the road of each segment (empty off the grid)
    QVector<double> speeds;    // metres a second on each segment
    bool startsOnStreet = false; // the way from S to its street is part of the first stretch
};

// `heading`: the grid direction the start moves in, or None.
std::optional<Leg> planLeg(MapPoint s, MapPoint e, int heading)
{
    Grid g;
    const double extent = std::max(std::fabs(s.x - e.x), std::fabs(s.y - e.y));
    for (int k = 0; k <= 3; ++k) {
        g.spacing = StreetGrid::kLaneSpacing * std::pow(4.0, k);
        g.lanesPerLine = qint64(1) << (2 * k);
        if ((extent + 4 * g.spacing) / g.spacing <= kMaxLinesPerAxis)
            break;
    }
    const double margin = 2 * g.spacing;
    g.i0 = qint64(std::floor((std::min(s.x, e.x) - margin) / g.spacing));
    g.i1 = qint64(std::ceil((std::max(s.x, e.x) + margin) / g.spacing));
    g.j0 = qint64(std::floor((std::min(s.y, e.y) - margin) / g.spacing));
    g.j1 = qint64(std::ceil((std::max(s.y, e.y) + margin) / g.spacing));

    const double perMeter = MapGeometry::mapPointsPerMeterAtLatitude(MapGeometry::coordinateForMapPoint(s).latitude);
    const double accessSpeed = StreetGrid::speed(StreetGrid::Lane);
    // The start's street: the nearest one, or for a moving start the nearest one running its way,
    // along which it sets off in the way it heads.
    const std::array<Foot, 2> starts = feetOf(g, s);
    Foot fs = starts[0];
    int setOff = None;
    if (heading != None) {
        const bool vertical = heading == North || heading == South;
        const Foot &along = starts[0].vertical == vertical ? starts[0] : starts[1];
        if (MapGeometry::metersBetweenMapPoints(s, along.point) <= RoutePlanner::kOnStreetAlongHeadingDistance) {
            fs = along;
            setOff = heading;
        }
    }
    const bool onStreet = setOff != None || MapGeometry::metersBetweenMapPoints(s, fs.point) < RoutePlanner::kOnStreetDistance;
    // A start on its street this close to the street across it is in their crossing: it may also
    // set off along that one, as a car turns there, even a few metres past its line.
    const Foot &other = starts[0].vertical == fs.vertical ? starts[1] : starts[0];
    const bool inCrossing = onStreet && MapGeometry::metersBetweenMapPoints(s, other.point) <= RoutePlanner::kInCrossingDistance;
    // The end is reached from its nearest north-south or its nearest east-west street, whichever
    // way is quicker with the way on to the end: an end beside a crossing is reached along the
    // street the route comes by, with no turn into the other one for its last few metres.
    const std::array<Foot, 2> ends = feetOf(g, e);

    Leg leg;
    auto roadOf = [&](bool vertical, qint64 line) { return StreetGrid::name(vertical, line * g.lanesPerLine); };
    auto speedOf = [&](qint64 line) { return StreetGrid::speed(g.classOf(line)); };

    const int n = g.nodeCount();
    const int idStart = n, idAcross = n + 1, idEnd = n + 2; // then one id for each foot of the end
    auto place = [&](int id) {
        Place p;
        if (id >= idStart) {
            const Foot &f = id == idStart ? fs : id == idAcross ? other : ends[id - idEnd];
            p.point = f.point;
            p.onVertical = f.vertical;
            p.onHorizontal = !f.vertical;
            (f.vertical ? p.i : p.j) = f.line;
            return p;
        }
        p.i = g.i0 + id / g.ny();
        p.j = g.j0 + id % g.ny();
        p.point = {double(p.i) * g.spacing, double(p.j) * g.spacing};
        p.onVertical = p.onHorizontal = true;
        return p;
    };
    // The next stop from a place in a direction: a crossing, or a foot of the end when it lies before it.
    auto step = [&](const Place &p, int d, double *length, qint64 *line) -> int {
        const bool alongVertical = d == North || d == South;
        if (alongVertical ? !p.onVertical : !p.onHorizontal)
            return -1;
        const double here = alongVertical ? p.point.y : p.point.x;
        const double ratio = here / g.spacing;
        qint64 next = (d == North || d == West) ? qint64(std::ceil(ratio - 1e-9)) - 1 : qint64(std::floor(ratio + 1e-9)) + 1;
        const qint64 lo = alongVertical ? g.j0 : g.i0, hi = alongVertical ? g.j1 : g.i1;
        *line = alongVertical ? p.i : p.j;
        for (int k = 0; k < int(ends.size()); ++k) {
            const Foot &fe = ends[k];
            if (fe.vertical != alongVertical || fe.line != *line)
                continue;
            const double there = alongVertical ? fe.point.y : fe.point.x;
            const double nextPos = double(std::clamp(next, lo, hi)) * g.spacing;
            const bool ahead = (d == North || d == West) ? (there < here - kSame && there >= nextPos - kSame)
                                                         : (there > here + kSame && there <= nextPos + kSame);
            if (ahead) {
                *length = std::fabs(there - here);
                return idEnd + k;
            }
        }
        if (next < lo || next > hi)
            return -1;
        *length = std::fabs(double(next) * g.spacing - here);
        return alongVertical ? g.id(p.i, next) : g.id(next, p.j);
    };

    const auto startsAtEnd = std::find_if(ends.begin(), ends.end(), [&](const Foot &f) { return samePoint(fs.point, f.point); });
    MapPoint startFoot = fs.point; // where the route joins the streets
    MapPoint endFoot = fs.point; // where the route leaves the streets for the end
    if (startsAtEnd != ends.end()) {
        leg.points = {s, fs.point, e};
    } else {
        const int states = (idEnd + int(ends.size())) * 5;
        std::vector<double> cost(size_t(states), std::numeric_limits<double>::infinity());
        std::vector<int> prev(size_t(states), -1);
        using Entry = std::pair<double, int>;
        std::priority_queue<Entry, std::vector<Entry>, std::greater<>> open;
        auto setOffFrom = [&](int id, MapPoint point) {
            const int state = id * 5 + setOff;
            cost[size_t(state)] = MapGeometry::metersBetweenMapPoints(s, point) / accessSpeed;
            open.push({cost[size_t(state)], state});
        };
        setOffFrom(idStart, fs.point);
        if (inCrossing)
            setOffFrom(idAcross, other.point);
        int reached = -1;
        while (!open.empty()) {
            const auto [c, state] = open.top();
            open.pop();
            if (c > cost[size_t(state)])
                continue;
            const int id = state / 5, from = state % 5;
            if (id >= idEnd) {
                reached = state;
                break;
            }
            const Place p = place(id);
            for (int d = 0; d < 4; ++d) {
                if (from != None && d == (from + 2) % 4)
                    continue; // no turning back
                double length = 0;
                qint64 line = 0;
                const int to = step(p, d, &length, &line);
                if (to < 0)
                    continue;
                double next = c + length / perMeter / speedOf(line);
                if (from != None && d != from)
                    next += kTurnCost;
                if (to >= idEnd) // and on from the street to the end
                    next += MapGeometry::metersBetweenMapPoints(ends[to - idEnd].point, e) / accessSpeed;
                const int target = to * 5 + d;
                if (next < cost[size_t(target)]) {
                    cost[size_t(target)] = next;
                    prev[size_t(target)] = state;
                    open.push({next, target});
                }
            }
        }
        if (reached < 0)
            return std::nullopt;
        endFoot = ends[reached / 5 - idEnd].point;
        QVector<int> chain;
        for (int st = reached; st >= 0; st = prev[size_t(st)])
            chain.prepend(st);
        startFoot = place(chain.first() / 5).point;
        leg.points.append(s);
        for (int st : chain)
            leg.points.append(place(st / 5).point);
        leg.points.append(e);
    }

    // Drop repeated points, then name each segment by the grid line it runs on.
    QVector<MapPoint> points;
    for (const MapPoint &p : leg.points) {
        if (points.isEmpty() || !samePoint(points.last(), p))
            points.append(p);
    }
    leg.points = points;
    leg.startsOnStreet = onStreet;
    for (int k = 0; k + 1 < points.size(); ++k) {
        const MapPoint a = points[k], b = points[k + 1];
        QString road;
        double speed = accessSpeed;
        if (std::fabs(a.x - b.x) < kSame) {
            const double line = a.x / g.spacing;
            if (std::fabs(line - std::round(line)) < 1e-9) {
                road = roadOf(true, qint64(std::llround(line)));
                speed = speedOf(qint64(std::llround(line)));
            }
        } else if (std::fabs(a.y - b.y) < kSame) {
            const double line = a.y / g.spacing;
            if (std::fabs(line - std::round(line)) < 1e-9) {
                road = roadOf(false, qint64(std::llround(line)));
                speed = speedOf(qint64(std::llround(line)));
            }
        }
        // The short way between a place and its street is not driven on the street itself.
        const bool access = (k == 0 && !samePoint(a, startFoot) && samePoint(b, startFoot))
            || (k + 2 == points.size() && samePoint(a, endFoot) && !samePoint(b, endFoot));
        if (access) {
            road.clear();
            speed = accessSpeed;
        }
        leg.roads.append(road);
        leg.speeds.append(speed);
    }
    return leg;
}

QString turnText(int from, int to)
{
    const int turn = RoutePlanner::clockwiseTurn(from, to);
    if (turn == 0)
        return QStringLiteral("直行");
    if (turn == 6)
        return QStringLiteral("掉头");
    if (turn <= 2)
        return QStringLiteral("向右前方行驶");
    if (turn < 6)
        return QStringLiteral("右转");
    if (turn >= 10)
        return QStringLiteral("向左前方行驶");
    return QStringLiteral("左转");
}
} // namespace

QString RoutePlanner::distanceText(double meters)
{
    if (meters < 1000)
        return QStringLiteral("%1米").arg(std::max<qint64>(1, std::llround(meters)));
    return QString::asprintf("%.1f", meters / 1000.0) + QStringLiteral("公里");
}

int RoutePlanner::clockwiseTurn(int from, int to) { return ((to - from) % 12 + 12) % 12; }

QString RoutePlanner::directionName(int direction)
{
    static const char16_t *const kNames[] = {u"北", u"北", u"东北", u"东", u"东", u"东南",
                                             u"南", u"南", u"西南", u"西", u"西", u"西北"};
    return QString::fromUtf16(kNames[((direction % 12) + 12) % 12]);
}

std::optional<DrivingRoute> RoutePlanner::plan(const RoutePlace &from, const RoutePlace &to,
                                               const QVector<RoutePlace> &wayPoints, std::optional<double> heading)
{
    QVector<RoutePlace> stops{from};
    stops += wayPoints;
    stops.append(to);
    for (const RoutePlace &p : stops) {
        if (!MapGeometry::isValidCoordinate(p.location))
            return std::nullopt;
    }

    DrivingRoute route;
    route.starting = from;
    route.terminal = to;
    route.wayPoints = wayPoints;
    for (int leg = 0; leg + 1 < stops.size(); ++leg) {
        const double span = MapGeometry::geodesicDistance(stops[leg].location, stops[leg + 1].location);
        if (span < kMinDistance || span > kMaxDistance)
            return std::nullopt;
        const std::optional<Leg> planned = planLeg(MapGeometry::mapPointForCoordinate(stops[leg].location),
                                                   MapGeometry::mapPointForCoordinate(stops[leg + 1].location),
                                                   leg == 0 ? directionOfHeading(heading) : None);
        if (!planned)
            return std::nullopt;
        const Leg &l = *planned;
        const bool lastLeg = leg + 2 == stops.size();
        // A start this close to its street, or moving along it, is on it (a fix or a pin strays
        // that far): the few metres onto the street's line are the beginning of the first stretch,
        // not a turn. The way from the last street to the end is no road to turn into: the car
        // stops on the street beside the end, and that way is the end of the last stretch.
        const int segments = int(l.roads.size());
        auto isAccess = [&](int segment, int street) {
            return segments > 1 && l.roads[segment].isEmpty() && !l.roads[street].isEmpty();
        };
        const bool startsOnStreet = isAccess(0, 1) && l.startsOnStreet;
        const bool endsOnStreet = isAccess(segments - 1, segments - 2);
        int k = 0;
        int previousDirection = -1;
        while (k < segments) {
            // One step: the segments that go on straight along the same road.
            DrivingStep st;
            st.points.append(l.points[k]);
            int m = k;
            auto take = [&] {
                const double meters = MapGeometry::metersBetweenMapPoints(l.points[m], l.points[m + 1]);
                st.distance += meters;
                st.duration += meters / l.speeds[m];
                st.points.append(l.points[m + 1]);
                ++m;
            };
            if (k == 0 && startsOnStreet)
                take();
            st.direction = directionCode(l.points[m], l.points[m + 1]);
            st.roadName = l.roads[m];
            while (m < segments && directionCode(l.points[m], l.points[m + 1]) == st.direction && l.roads[m] == st.roadName)
                take();
            if (m + 1 == segments && endsOnStreet)
                take();
            st.entranceLocation = MapGeometry::coordinateForMapPoint(l.points[k]);
            const QString along = QStringLiteral("行驶") + distanceText(st.distance);
            if (previousDirection < 0) {
                const QString origin = leg == 0 ? QStringLiteral("从起点") : QStringLiteral("从途经点");
                st.entranceInstruction = origin + QStringLiteral("向") + directionName(st.direction) + QStringLiteral("出发，")
                    + (st.roadName.isEmpty() ? along : QStringLiteral("沿") + st.roadName + along);
            } else {
                const QString turn = turnText(previousDirection, st.direction);
                st.entranceInstruction = st.roadName.isEmpty() ? turn + QStringLiteral("，") + along
                                                               : turn + QStringLiteral("进入") + st.roadName + QStringLiteral("，") + along;
            }
            if (m == segments)
                st.entranceInstruction += lastLeg ? QStringLiteral("，到达终点") : QStringLiteral("，到达途经点");
            previousDirection = st.direction;
            route.distance += st.distance;
            route.duration += st.duration;
            route.steps.append(st);
            k = m;
        }
    }
    return route;
}
