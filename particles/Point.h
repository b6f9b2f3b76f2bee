#pragma once

namespace sparks {

// A mutable three-component vector. The middle field is upper-case Y.
// Defined here so that the per-move arithmetic inlines into its callers.
class Point {
public:
    double x = 0;
    double Y = 0;
    double z = 0;

    void reset() {
        x = 0;
        Y = 0;
        z = 0;
    }
    void add(const Point& newPoint) {
        x += newPoint.x;
        Y += newPoint.Y;
        z += newPoint.z;
    }
    void mult(double dbl) {
        x *= dbl;
        Y *= dbl;
        z *= dbl;
    }
    // Resets first, so copying a point onto itself leaves (0, 0, 0).
    void copy(const Point& newPoint) {
        reset();
        add(newPoint);
    }
};

}  // namespace sparks
