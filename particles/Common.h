#pragma once
// Shared vector maths, defined here so that the per-move arithmetic inlines
// into its callers.
#include <cmath>

#include "particles/Point.h"

namespace sparks {

inline double distance(const Point& a, const Point& b) {
    const double dx = a.x - b.x;
    const double dy = a.Y - b.Y;
    const double dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Scales p to unit length by multiplying with the reciprocal of its length;
// a unit vector is left bit-for-bit alone and a zero vector stays zero.
inline void normalise(Point& p) {
    const double len = std::sqrt(p.x * p.x + p.Y * p.Y + p.z * p.z);
    if (len == 1.0) return;
    if (len > 0) {
        const double k = 1 / len;
        p.x = p.x * k;
        p.Y = p.Y * k;
        p.z = p.z * k;
    } else {
        p.reset();
    }
}

// a when a < b, otherwise b (so equal inputs give the second).
inline double minOf(double a, double b) { return a < b ? a : b; }

// Always (0, 0, 0).
inline const Point& origin() {
    static const Point zero;
    return zero;
}

}  // namespace sparks
