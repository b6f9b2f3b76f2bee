// The shared random generator: draws in [0, 1), spread evenly, repeatable
// from a seed, and the scripted draws that tests put in its place.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "particles/Random.h"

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
