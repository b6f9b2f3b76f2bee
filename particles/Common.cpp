/*
 * Measures and scales vectors in double arithmetic, changing a point in place only when
 * normalising.
 */
#include "particles/Common.h"

#include <cmath>

namespace sparks {

double distance(const Point& a, const Point& b) {
    const double dx = a.x - b.x;
    const double dy = a.Y - b.Y;
    const double dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void normalise(Point& p) {
    const double len = std::sqrt(p.x * p.x + p.Y * p.Y + p.z * p.z);
    if (len == 1.0) return;
    // (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8). A NaN length fails this test and ends as
    // zero.
    if (len > 0) {
        const double k = 1 / len;
        p.x = p.x * k;
        p.Y = p.Y * k;
        p.z = p.z * k;
    } else {
        p.reset();
    }
}

double minOf(double a, double b) { return a < b ? a : b; }

const Point& origin() {
    static const Point zero;
    return zero;
}

}  // namespace sparks
