/*
 * Checks how Genome makes, stores, reads and changes a string of bytes. The random parts run in
 * two ways: ScriptedDraws feeds a fixed list of values, so a test can follow a draw to its result
 * and count the draws, while a seeded generator gives enough samples to check frequencies. Results
 * are read back through contents(), which relies on getFromGenome and its 1-based positions, so a
 * change there shows up in the other tests too. Braces end one script before the next begins.
 */
#include <gtest/gtest.h>

#include <array>
#include <map>

#include "particles/Genome.h"
#include "particles/Random.h"

using sparks::Genome;
using sparks::ScriptedDraws;

namespace {

std::vector<std::uint8_t> contents(const Genome& g) {
    // Sized before the call because getFromGenome fills the space it is given and does not grow
    // it. An empty genome gives an empty vector.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(g.getGenomeLength()));
    g.getFromGenome(1, g.getGenomeLength(), out);
    return out;
}

Genome genomeOf(std::vector<std::uint8_t> bytes) {
    Genome g;
    g.setGenome(bytes);
    return g;
}

}  // namespace

TEST(GenomeTest, RandomiseDrawOrderAndRounding) {
    // Length 100 + 0.5 * 100 = 150 would be a tie-free case; use a tie: 0.125 * 4 = 0.5 -> 0.
    Genome g;
    {
        // One draw picks the length and one more goes to each byte, so length 3 takes 1 + 3 = 4 of
        // the eight values and the rest stay unused.
        ScriptedDraws d({0.125f, 0.0f, 0.5f, 0.998f, 0.999f, 0.3f, 0.6f, 0.7f});
        g.randomiseGenome(3, 7);  // n = 0.5 rounds to 0 (ties to even)
        EXPECT_EQ(d.taken(), 4u);
    }
    EXPECT_EQ(g.getGenomeLength(), 3);
    // 0.5 * 255 = 127.5 -> 128 (even); 0.998 * 255 = 254.49 -> 254
    EXPECT_EQ(contents(g), (std::vector<std::uint8_t>{0, 128, 254}));

    {
        // The bounds are reversed, so the length counts down from the first: 7 - 2 = 5, then five
        // byte draws on top of the length draw.
        ScriptedDraws d({0.375f, 1, 1, 1, 1, 1, 1, 1, 1, 1});
        g.randomiseGenome(7, 3);  // 0.375 * -4 = -1.5 -> -2: length 5
        EXPECT_EQ(d.taken(), 6u);
    }
    EXPECT_EQ(g.getGenomeLength(), 5);
}

TEST(GenomeTest, RandomiseDistributions) {
    sparks::seedRandom(12345);
    std::map<int, int> lengths;
    std::array<int, 256> bytes{};
    Genome g;
    for (int i = 0; i < 20000; ++i) {
        g.randomiseGenome(100, 200);
        const int n = g.getGenomeLength();
        ASSERT_GE(n, 100);
        ASSERT_LE(n, 200);
        ++lengths[n];
        if (i < 200)
            for (auto b : contents(g)) ++bytes[b];
    }
    EXPECT_EQ(lengths.size(), 101u);
    const double mid = 20000.0 / 100;  // inner lengths are twice as likely as the ends
    EXPECT_NEAR(lengths[150], mid, mid * 0.35);
    EXPECT_NEAR(lengths[100], mid / 2, mid * 0.3);
    EXPECT_NEAR(lengths[200], mid / 2, mid * 0.3);
    int total = 0;
    for (int b : bytes) total += b;
    // Rounding a draw times 255 gives 0 and 255 half the width of an inner value, so the total is
    // shared by 255 full widths. With about 30000 bytes that is some 118 for value 128 and 59 for
    // either end.
    const double perByte = total / 255.0;
    EXPECT_NEAR(bytes[128], perByte, perByte * 0.4);
    EXPECT_NEAR(bytes[0], perByte / 2, perByte * 0.3);
    EXPECT_NEAR(bytes[255], perByte / 2, perByte * 0.3);

    // Equal bounds leave no span, so the length is 7 whatever the draw; the eight values cover
    // that draw and seven bytes.
    sparks::ScriptedDraws d(std::vector<float>(8, 0.5f));
    g.randomiseGenome(7, 7);
    EXPECT_EQ(g.getGenomeLength(), 7);
}

TEST(GenomeTest, SetGenomeCopiesWithoutKeepingTheSource) {
    std::vector<std::uint8_t> src{10, 11, 12, 13, 14};
    Genome g = genomeOf(src);
    src[0] = 99;
    EXPECT_EQ(contents(g), (std::vector<std::uint8_t>{10, 11, 12, 13, 14}));
    const std::uint8_t tail[] = {1, 2, 3, 4, 5, 6};
    g.setGenome(std::span(tail).subspan(3));  // an array whose positions start later
    EXPECT_EQ(contents(g), (std::vector<std::uint8_t>{4, 5, 6}));
}

TEST(GenomeTest, GetFromGenomeWrapsCircularly) {
    const Genome g = genomeOf({10, 11, 12, 13, 14});
    // Index 8 in five bytes leaves remainder 3, so reading starts at position 3, value 12. Index
    // -6 leaves -1, and 5 - 1 = 4 starts at value 13.
    struct Case {
        int index, length;
        std::vector<std::uint8_t> expected;
    };
    const Case cases[] = {
        {3, 7, {12, 13, 14, 10, 11, 12, 13}},
        {8, 2, {12, 13}},
        {1, 5, {10, 11, 12, 13, 14}},
        // A remainder of 0 or below counts back from the end.
        {5, 3, {14, 10, 11}},
        {0, 2, {14, 10}},
        {-1, 3, {13, 14, 10}},
        {-6, 2, {13, 14}},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> dest(c.expected.size() + 2, 0xEE);
        g.getFromGenome(c.index, c.length, dest);
        auto want = c.expected;
        want.push_back(0xEE);  // untouched beyond length
        want.push_back(0xEE);
        EXPECT_EQ(dest, want) << "index " << c.index;
    }

    std::vector<std::uint8_t> small(2, 0);
    g.getFromGenome(1, 5, small);  // never writes past the caller's array
    EXPECT_EQ(small, (std::vector<std::uint8_t>{10, 11}));
    g.getFromGenome(1, 0, small);
    g.getFromGenome(1, -3, small);
    EXPECT_EQ(small, (std::vector<std::uint8_t>{10, 11}));

    Genome empty;
    std::vector<std::uint8_t> dest(3, 7);
    empty.getFromGenome(4, 3, dest);  // no division by zero, nothing copied
    EXPECT_EQ(dest, (std::vector<std::uint8_t>{7, 7, 7}));
}

TEST(GenomeTest, MutateStepsAndWraps) {
    Genome g = genomeOf({0, 255, 100, 50});
    {
        // A position takes one draw to decide, and a second for the direction only if it mutates,
        // so the sixth value is left over.
        ScriptedDraws d({0.1f, 0.2f, 0.9f, 0.7f, 0.9f, 0.6f});
        g.mutateGenome(0.5);
        // pos 1: mutate, y 0.2 -> down: 0 -> 255; pos 2: 0.9 not below 0.5: kept;
        // pos 3: mutate? 0.7 no; pos 4: 0.9 no -> 4 + 1 extra draw in all
        EXPECT_EQ(d.taken(), 5u);
    }
    EXPECT_EQ(contents(g), (std::vector<std::uint8_t>{255, 255, 100, 50}));

    {
        ScriptedDraws d({0.99f, 0.9f, 0.99f, 0.1f, 0.99f, 0.5f, 0.99f, 0.8f});
        g.mutateGenome(1);  // always: 255 up -> 0, 255 down -> 254, 100 unchanged (y 0.5), 50 up
        EXPECT_EQ(d.remaining(), 0u);
    }
    EXPECT_EQ(contents(g), (std::vector<std::uint8_t>{0, 254, 100, 51}));

    {
        // A draw of 0 is not below a probability of 0, so even the lowest draw changes nothing.
        ScriptedDraws d({0.0f, 0.0f, 0.0f, 0.0f});
        g.mutateGenome(0);  // never, one draw a position
        EXPECT_EQ(d.remaining(), 0u);
    }
    EXPECT_EQ(contents(g), (std::vector<std::uint8_t>{0, 254, 100, 51}));

    Genome empty;
    ScriptedDraws none({});
    empty.mutateGenome(1);  // takes no draw: would throw
    EXPECT_EQ(empty.getGenomeLength(), 0);
}
