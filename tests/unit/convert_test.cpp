#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>

#include "particles/Convert.h"
#include "particles/NumberText.h"
#include "particles/Random.h"

TEST(Convert, RoundsToNearestTiesToEven) {
    struct Case {
        double in;
        int out;
    };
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
    EXPECT_EQ(sparks::toInt32(2147483647.4), 2147483647);
    EXPECT_EQ(sparks::toInt16(-32768.4), -32768);
}

#ifdef SPARKS_CHECKED_RANGES
TEST(ConvertDeathTest, OutOfRangeIsReported) {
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
    EXPECT_EQ(sparks::toInt16(std::nan("")), 0);
}
#endif

TEST(Convert, ToSingleSaturatesToInfinity) {
    EXPECT_EQ(sparks::toSingle(1e300), std::numeric_limits<float>::infinity());
    EXPECT_EQ(sparks::toSingle(-1e300), -std::numeric_limits<float>::infinity());
    EXPECT_EQ(sparks::toSingle(0.8), 0.8f);
}

TEST(Random, DrawsLieInUnitIntervalAndSpreadEvenly) {
    sparks::seedRandom(7);
    int buckets[10] = {};
    float lo = 1, hi = 0;
    for (int i = 0; i < 200000; ++i) {
        const float d = sparks::rnd();
        ASSERT_GE(d, 0.0f);
        ASSERT_LT(d, 1.0f);
        lo = std::min(lo, d);
        hi = std::max(hi, d);
        ++buckets[static_cast<int>(d * 10)];
    }
    for (int b : buckets) EXPECT_NEAR(b, 20000, 1000);
    EXPECT_LT(lo, 0.001f);
    EXPECT_GT(hi, 0.999f);

    sparks::seedRandom(42);
    const float a = sparks::rnd();
    sparks::seedRandom(42);
    EXPECT_EQ(sparks::rnd(), a);
}

TEST(Random, ScriptedDrawsReplaceTheGeneratorAndNest) {
    {
        sparks::ScriptedDraws outer({0.25f, 0.75f});
        EXPECT_EQ(sparks::rnd(), 0.25f);
        {
            sparks::ScriptedDraws inner({0.5f});
            EXPECT_EQ(sparks::rnd(), 0.5f);
            EXPECT_THROW(sparks::rnd(), std::out_of_range);
        }
        EXPECT_EQ(sparks::rnd(), 0.75f);
        EXPECT_EQ(outer.taken(), 2u);
    }
    const float d = sparks::rnd();  // back to the generator
    EXPECT_LT(d, 1.0f);
}

TEST(NumberText, StatusLineForm) {
    struct Case {
        double in;
        const char* out;
    };
    const Case cases[] = {{12, "12"},
                          {-0.05, "-0.05"},
                          {4992.5125, "4992.5125"},
                          {(10000.0 - 10) * ((-0.999 + 1) / 2) + 10, "14.995"},
                          {0, "0"},
                          {-0.0, "0"},
                          {0.1 + 0.2, "0.3"},
                          {1.0 / 3, "0.333333333333333"},
                          {123456789012345.6, "123456789012346"},
                          {-0.00724975, "-0.00724975"},
                          {10000, "10000"}};
    for (const auto& c : cases) EXPECT_EQ(sparks::numberText(c.in), c.out) << c.in;
}

// Run by CTest a second time with a comma locale in LC_ALL (see CMakeLists).
TEST(NumberText, UsesTheUserDecimalSeparator) {
    const char* expected = std::getenv("SPARKS_EXPECT_SEPARATOR");
    const std::string sep = expected ? expected : ".";
    EXPECT_EQ(sparks::numberText(-0.05), "-0" + sep + "05");
    EXPECT_EQ(sparks::numberText(4992.5125), "4992" + sep + "5125");
    EXPECT_EQ(sparks::numberText(30), "30");
    // The process-wide locale stays as it was.
    EXPECT_EQ(std::string(setlocale(LC_NUMERIC, nullptr)), "C");
}
