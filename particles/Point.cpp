/*
 * Changes a vector in place, component by component.
 */
#include "particles/Point.h"

namespace sparks {

void Point::reset() {
    x = 0;
    Y = 0;
    z = 0;
}

void Point::add(const Point& newPoint) {
    x += newPoint.x;
    Y += newPoint.Y;
    z += newPoint.z;
}

void Point::mult(double dbl) {
    x *= dbl;
    Y *= dbl;
    z *= dbl;
}

void Point::copy(const Point& newPoint) {
    reset();
    // Adding to zeroed fields reproduces the source, except that -0 arrives as 0.
    add(newPoint);
}

}  // namespace sparks
