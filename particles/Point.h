#pragma once

namespace sparks {

// A mutable three-component vector. The middle field is upper-case Y.
class Point {
public:
    double x = 0;
    double Y = 0;
    double z = 0;

    void reset();
    void add(const Point& newPoint);
    void mult(double dbl);
    // Resets first, so copying a point onto itself leaves (0, 0, 0).
    void copy(const Point& newPoint);
};

}  // namespace sparks
