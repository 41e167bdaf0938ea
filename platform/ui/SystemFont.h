#pragma once

#include <QFont>

// The phone's system font at a size in points (one point is one logical pixel, see PhoneScreen).
// One family for Latin and Chinese text, without hinting, so that text measured at any size wraps
// the same way when it is drawn.
QFont systemFont(double points);
QFont boldSystemFont(double points);
