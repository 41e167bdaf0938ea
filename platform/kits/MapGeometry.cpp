/*
 * Converts between WGS-84 coordinates and the kit's square Web Mercator map points. It also gives
 * the scale in map points at a latitude, bounds sets of points, and measures distances on the
 * ground. Projection treats the earth as a sphere, while distance is measured on the ellipsoid
 * with Vincenty's inverse formula. A distance between map points first converts both points back
 * to coordinates.
 */
#include "MapGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
constexpr double kPi = std::numbers::pi;
constexpr double kDegree = kPi / 180.0;
} // namespace

MapPoint MapGeometry::mapPointForCoordinate(MapCoordinate c)
{
    // Longitude maps linearly onto x: −180° gives 0, 0° gives half the world (134217728), and
    // +180° gives kWorldSize.
    const double x = (c.longitude + 180.0) / 360.0 * kWorldSize;
    const double phi = c.latitude * kDegree;
    // The equator lands at half the world; north gives smaller y. At about 85.0511° asinh(tan φ)
    // reaches π and y reaches 0.
    const double y = (0.5 - std::asinh(std::tan(phi)) / (2.0 * kPi)) * kWorldSize;
    return {x, y};
}

MapCoordinate MapGeometry::coordinateForMapPoint(MapPoint p)
{
    const double longitude = p.x / kWorldSize * 360.0 - 180.0;
    // The exact inverse of the projection: y = 0 gives about +85.0511°, and y = kWorldSize gives
    // about −85.0511°.
    const double latitude = std::atan(std::sinh((0.5 - p.y / kWorldSize) * 2.0 * kPi)) / kDegree;
    return {latitude, longitude};
}

double MapGeometry::mapPointsPerMeterAtLatitude(double latitude)
{
    const double equator = 2.0 * kPi * kSemiMajorAxis;
    // World size over the length of the parallel at that latitude: about 6.70 map points per metre
    // on the equator, and twice that at 60°.
    return kWorldSize / (equator * std::cos(latitude * kDegree));
}

bool MapGeometry::isValidCoordinate(MapCoordinate c)
{
    // NaN and infinity fail the check, as do latitudes beyond 85° (just inside the projection's
    // limit) and longitudes beyond ±180°.
    return std::isfinite(c.latitude) && std::isfinite(c.longitude) && std::fabs(c.latitude) <= 85.0
        && std::fabs(c.longitude) <= 180.0;
}

MapRect MapRect::enclosing(const MapPoint *points, int count)
{
    // No points give a default rectangle of zero size, which isNull reports; one point gives a
    // zero-size rectangle at that point.
    if (count <= 0)
        return {};
    double minX = points[0].x, maxX = points[0].x, minY = points[0].y, maxY = points[0].y;
    for (int i = 1; i < count; ++i) {
        minX = std::min(minX, points[i].x);
        maxX = std::max(maxX, points[i].x);
        minY = std::min(minY, points[i].y);
        maxY = std::max(maxY, points[i].y);
    }
    // Minimum x and minimum y form the north-west corner, because y grows southward.
    return {{minX, minY}, maxX - minX, maxY - minY};
}

double MapGeometry::metersBetweenMapPoints(MapPoint a, MapPoint b)
{
    return geodesicDistance(coordinateForMapPoint(a), coordinateForMapPoint(b));
}

double MapGeometry::geodesicDistance(MapCoordinate p1, MapCoordinate p2)
{
    const double a = kSemiMajorAxis;
    const double f = kFlattening;
    const double b = (1.0 - f) * a;

    // The longitude difference is wrapped into −180..180 before the conversion: 179° and −179°
    // give −358, which becomes 2°.
    double L = std::remainder(p2.longitude - p1.longitude, 360.0) * kDegree; // -pi..pi
    // These are reduced latitudes on the auxiliary sphere, computed from the flattening.
    const double U1 = std::atan((1.0 - f) * std::tan(p1.latitude * kDegree));
    const double U2 = std::atan((1.0 - f) * std::tan(p2.latitude * kDegree));
    const double sinU1 = std::sin(U1), cosU1 = std::cos(U1);
    const double sinU2 = std::sin(U2), cosU2 = std::cos(U2);

    double lambda = L;
    double sinSigma = 0, cosSigma = 0, sigma = 0, cos2Alpha = 0, cos2SigmaM = 0;
    // The iteration stops once λ changes by less than 1e-12 radians, or after 200 rounds, keeping
    // the last values.
    for (int i = 0; i < 200; ++i) {
        const double sinLambda = std::sin(lambda), cosLambda = std::cos(lambda);
        const double t1 = cosU2 * sinLambda;
        const double t2 = cosU1 * sinU2 - sinU1 * cosU2 * cosLambda;
        sinSigma = std::sqrt(t1 * t1 + t2 * t2);
        if (sinSigma == 0)
            return 0; // the same point
        cosSigma = sinU1 * sinU2 + cosU1 * cosU2 * cosLambda;
        sigma = std::atan2(sinSigma, cosSigma);
        // The sine of the geodesic's azimuth where it crosses the equator; cos²α below comes from
        // it.
        const double sinAlpha = cosU1 * cosU2 * sinLambda / sinSigma;
        cos2Alpha = 1.0 - sinAlpha * sinAlpha;
        // On the equator cos²α is 0 and the term drops out.
        cos2SigmaM = cos2Alpha != 0 ? cosSigma - 2.0 * sinU1 * sinU2 / cos2Alpha : 0.0;
        const double C = f / 16.0 * cos2Alpha * (4.0 + f * (4.0 - 3.0 * cos2Alpha));
        const double previous = lambda;
        lambda = L + (1.0 - C) * f * sinAlpha
                * (sigma + C * sinSigma * (cos2SigmaM + C * cosSigma * (-1.0 + 2.0 * cos2SigmaM * cos2SigmaM)));
        if (std::fabs(lambda - previous) < 1e-12)
            break;
    }

    // u² is cos²α times the second eccentricity squared, (a² − b²) / b².
    const double u2 = cos2Alpha * (a * a - b * b) / (b * b);
    // A and B are the series coefficients that turn the angular distance σ into length on the
    // ellipsoid.
    const double A = 1.0 + u2 / 16384.0 * (4096.0 + u2 * (-768.0 + u2 * (320.0 - 175.0 * u2)));
    const double B = u2 / 1024.0 * (256.0 + u2 * (-128.0 + u2 * (74.0 - 47.0 * u2)));
    const double deltaSigma = B * sinSigma
        * (cos2SigmaM
           + B / 4.0
               * (cosSigma * (-1.0 + 2.0 * cos2SigmaM * cos2SigmaM)
                  - B / 6.0 * cos2SigmaM * (-3.0 + 4.0 * sinSigma * sinSigma)
                      * (-3.0 + 4.0 * cos2SigmaM * cos2SigmaM)));
    const double s = b * A * (sigma - deltaSigma);
    // A non-finite result becomes 0, and the sign is dropped.
    return std::isfinite(s) ? std::fabs(s) : 0.0;
}
