#pragma once
// A point from its three coordinates, for tables of cases.
#include "particles/Common.h"

namespace sparks::testing {

inline Point pt(double x, double y, double z) {
    Point p;
    p.x = x;
    p.Y = y;
    p.z = z;
    return p;
}

}  // namespace sparks::testing
