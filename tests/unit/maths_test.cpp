/*
 * Checks point and colour arithmetic against exact expected values, with no tolerance. Passing an
 * object to its own method is covered because the outcome depends on the method: add doubles the
 * point, while copy leaves zeros.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "particles/ColourType.h"
#include "particles/Common.h"
#include "tests/unit/Points.h"

using sparks::ColourType;
using sparks::Point;
using sparks::testing::pt;

namespace {

// EXPECT_EQ treats -0.0 and 0.0 as equal, so where the sign of a zero matters a test asks signbit
// itself.
void expectBits(const Point& p, double x, double y, double z) {
    EXPECT_EQ(p.x, x);
    EXPECT_EQ(p.Y, y);
    EXPECT_EQ(p.z, z);
}

}  // namespace

TEST(PointTest, ArithmeticAndAliasing) {
    Point p = pt(1, -2, 3);
    p.add(p);
    expectBits(p, 2, -4, 6);
    p.mult(0.5);
    expectBits(p, 1, -2, 3);
    p.copy(p);  // reset runs before the source is read
    expectBits(p, 0, 0, 0);

    Point q = pt(4, 5, 6);
    p.copy(q);
    expectBits(p, 4, 5, 6);
    q.x = 9;  // copy keeps no link to its source
    EXPECT_EQ(p.x, 4);
}

TEST(ColourTypeTest, CopyAndSelfCopy) {
    ColourType a;
    a.r = 0.1;
    a.g = 0.2;
    a.b = 0.3;
    ColourType b;
    b.copy(a);
    EXPECT_EQ(b.r, 0.1);
    EXPECT_EQ(b.g, 0.2);
    EXPECT_EQ(b.b, 0.3);
    a.copy(a);
    EXPECT_EQ(a.r + a.g + a.b, 0);
}

TEST(CommonTest, NormaliseMultipliesByReciprocal) {
    // Length 5 gives the factor 0.2, and 3 * 0.2 is 0.6000000000000001 in doubles where 3 / 5
    // would be 0.6.
    Point p = pt(0, 3, 4);
    sparks::normalise(p);
    expectBits(p, 0, 0.6000000000000001, 0.8);

    Point unit = pt(0, -1, 0);
    sparks::normalise(unit);
    expectBits(unit, 0, -1, 0);

    // A zero vector has no length to divide by and comes back as it was.
    Point zero;
    sparks::normalise(zero);
    expectBits(zero, 0, 0, 0);
    EXPECT_FALSE(std::signbit(zero.x));
}

TEST(CommonTest, DistanceAndMinOf) {
    const Point a = pt(1, 2, 2);
    const Point b = pt(-2, 6, 2);
    EXPECT_EQ(sparks::distance(sparks::origin(), a), 3);
    EXPECT_EQ(sparks::distance(a, b), 5);
    EXPECT_EQ(sparks::distance(b, a), 5);
    expectBits(sparks::origin(), 0, 0, 0);

    EXPECT_EQ(sparks::minOf(1, 2), 1);
    EXPECT_EQ(sparks::minOf(3, 2), 2);
    EXPECT_TRUE(std::signbit(sparks::minOf(+0.0, -0.0)));  // equal: the second
    EXPECT_FALSE(std::signbit(sparks::minOf(-0.0, +0.0)));
}
