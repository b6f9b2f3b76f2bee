#pragma once
// Shared vector maths.
#include "particles/Point.h"

namespace sparks {

double distance(const Point& a, const Point& b);
// Scales p to unit length by multiplying with the reciprocal of its length;
// a unit vector is left bit-for-bit alone and a zero vector stays zero.
void normalise(Point& p);
// a when a < b, otherwise b (so equal inputs give the second).
double minOf(double a, double b);
// Always (0, 0, 0).
const Point& origin();

}  // namespace sparks
