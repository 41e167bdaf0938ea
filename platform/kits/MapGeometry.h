#pragma once

// A place on the earth in degrees (WGS-84).
struct MapCoordinate {
    double latitude = 0;
    double longitude = 0;
};

// A point on the flat map: spherical (Web) Mercator over a square world of kWorldSize units, x growing
// east from 180° W and y growing south from the top edge.
struct MapPoint {
    double x = 0;
    double y = 0;
};

// A rectangle of map points: origin at its north-west corner, size growing east and south.
struct MapRect {
    MapPoint origin;
    double width = 0;
    double height = 0;

    bool isNull() const { return width <= 0 && height <= 0; }
    MapPoint center() const { return {origin.x + width / 2, origin.y + height / 2}; }
    // The smallest rectangle holding every point (a null one for none).
    static MapRect enclosing(const MapPoint *points, int count);
};

// The map kit's geometry: coordinates to map points and back, and distances on the ellipsoid.
class MapGeometry {
public:
    static constexpr double kWorldSize = 268435456.0; // 2^28
    static constexpr double kSemiMajorAxis = 6378137.0;
    static constexpr double kFlattening = 1.0 / 298.257223563;

    static MapPoint mapPointForCoordinate(MapCoordinate coordinate);
    static MapCoordinate coordinateForMapPoint(MapPoint point);
    // Map points per metre along the ground at that latitude.
    static double mapPointsPerMeterAtLatitude(double latitude);
    static bool isValidCoordinate(MapCoordinate coordinate);

    // Metres between two map points along the geodesic of the WGS-84 ellipsoid.
    static double metersBetweenMapPoints(MapPoint a, MapPoint b);
    // Vincenty's inverse formula on WGS-84, in metres. For the rare nearly antipodal pairs on which
    // the iteration does not settle, the last iterate's distance is returned (never NaN).
    static double geodesicDistance(MapCoordinate a, MapCoordinate b);
};
