#pragma once

#include <QString>
#include <QtGlobal>

// The streets of our map. There is no street data on the desktop, so the map draws, and the route
// planner drives on, one regular grid of straight streets along the map-point axes: a line every
// kLaneSpacing map points (about 120 m in Beijing), every fourth line a street, every sixteenth an
// avenue and every sixty-fourth an expressway. A line is named by its index, so a street keeps its
// name wherever it is seen.
class StreetGrid {
public:
    enum Class { Lane = 0, Street = 1, Avenue = 2, Expressway = 3 };
    static constexpr double kLaneSpacing = 1024.0;

    // The index of the line at or west / north of a map-point coordinate, and its position.
    static qint64 lineIndexAt(double mapCoordinate);
    static double linePosition(qint64 index) { return double(index) * kLaneSpacing; }
    // The class of the line with that index (the same rule both ways).
    static Class classOfLine(qint64 index);
    // Map points between neighbouring lines of at least that class.
    static double spacing(Class c);
    // Driving speed on a street of that class, metres a second.
    static double speed(Class c);
    // A north-south line (`northSouth`) or an east-west line, by index: "建国路", "和平大街".
    static QString name(bool northSouth, qint64 index);
};
