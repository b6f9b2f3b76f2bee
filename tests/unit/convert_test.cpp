// Floating point to integers and to single precision: nearest, ties to even,
// never truncated; out of range held at the range's end (or reported where
// ranges are checked).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "particles/Convert.h"

TEST(Convert, RoundsToNearestTiesToEven) {
    struct Case {
        double in;
        int out;
    };
    // Ties go to the even neighbour: 1.5 and 2.5 both give 2. 0.49999999999999994 is the largest
    // double below 0.5; adding 0.5 and rounding down would wrongly give 1.
    const Case cases[] = {{0.5, 0},   {1.5, 2},     {2.5, 2},
                          {-0.5, 0},  {-1.5, -2},   {12.5, 12},
                          {13.5, 14}, {14.995, 15}, {0.49999999999999994, 0},
                          {7.5, 8},   {-2.6, -3},   {2.4, 2}};
    for (const auto& c : cases) {
        EXPECT_EQ(sparks::toInt16(c.in), c.out) << c.in;
        EXPECT_EQ(sparks::toInt32(c.in), c.out) << c.in;
    }
    EXPECT_EQ(sparks::toByte(127.5), 128);
    EXPECT_EQ(sparks::toByte(254.5), 254);
    // The value is rounded before its range is checked, so a fraction beyond the last integer
    // still fits: 2147483647.4 becomes 2147483647.
    EXPECT_EQ(sparks::toInt32(2147483647.4), 2147483647);
    EXPECT_EQ(sparks::toInt16(-32768.4), -32768);
}

#ifdef SPARKS_CHECKED_RANGES
TEST(ConvertDeathTest, OutOfRangeIsReported) {
    // The tie goes to the even 32768, one past the largest 16-bit value.
    EXPECT_DEATH(sparks::toInt16(32767.5), "outside the 16-bit range");
    EXPECT_DEATH(sparks::toInt32(3e9), "outside the 32-bit range");
    EXPECT_DEATH(sparks::toByte(-1), "outside the byte range");
    EXPECT_DEATH(sparks::narrowInt16(-32769), "outside the 16-bit range");
}
#else
TEST(Convert, OutOfRangeSaturates) {
    EXPECT_EQ(sparks::toInt16(32767.5), 32767);  // rounds to 32768
    EXPECT_EQ(sparks::toInt16(-1e9), -32768);
    EXPECT_EQ(sparks::toInt32(3e9), 2147483647);
    EXPECT_EQ(sparks::toByte(300), 255);
    EXPECT_EQ(sparks::toByte(-1), 0);
    EXPECT_EQ(sparks::narrowInt16(-32769), -32768);
    // NaN lies beyond neither end of the range, so it has a result of its own, 0.
    EXPECT_EQ(sparks::toInt16(std::nan("")), 0);
}
#endif

// A float ends near 3.4e38, and a plain C++ cast of a larger finite double is undefined, so the
// infinities are part of the contract.
TEST(Convert, ToSingleSaturatesToInfinity) {
    EXPECT_EQ(sparks::toSingle(1e300), std::numeric_limits<float>::infinity());
    EXPECT_EQ(sparks::toSingle(-1e300), -std::numeric_limits<float>::infinity());
    EXPECT_EQ(sparks::toSingle(0.8), 0.8f);
}
