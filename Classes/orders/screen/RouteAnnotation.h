#pragma once

#include "MapAnnotations.h"

// A marker of the driving route on the order screen's map.
class RouteAnnotation : public PointAnnotation {
public:
    enum Type { Start = 0, End = 1, Step = 4, WayPoint = 5 };
    int type = Start;
    int degree = 0; // the arrow's turn clockwise, in degrees
};
