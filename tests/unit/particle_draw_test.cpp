/*
 * Checks the OpenGL calls a particle makes when it draws its fading tail and its point. Most tests
 * set a particle's tail ring by hand through the test peer, draw it, and compare the recorded
 * calls with a list built here. The last one lets a particle really move, so the ring is filled by
 * the code itself. The recorder is shared by all tests, so it is cleared just before each draw.
 */
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <sstream>

#include "particles/Particle.h"
#include "tests/support/GLRecorder.h"
#include "tests/unit/ParticlePeer.h"

using sparks::Particle;
using Peer = sparks::ParticleTestPeer;

namespace {

// Three different values, so a mixed-up channel shows; all are exact in binary.
constexpr double R_ = 0.5, G_ = 0.25, B_ = 1;

// One expected vertex of the strip: a ring slot (s > 0) or the head (s = 0).
struct V {
    int slot;
    double shade;
};

// Seventeen significant digits tell any two doubles apart, so equal texts mean exactly equal
// arguments, and a failure prints readable calls.
std::string text(const std::vector<glrec::Call>& calls) {
    std::ostringstream out;
    out.precision(17);
    for (const auto& c : calls) {
        out << c.fn << "(";
        for (std::size_t i = 0; i < c.args.size(); ++i) out << (i ? "," : "") << c.args[i];
        out << ") ";
    }
    return out.str();
}

// Colour comes before its vertex, as GL applies the current colour to the vertices that follow.
// Slot s is expected at (s, 10s, 0), so a vertex shows which slot it was read from.
std::vector<glrec::Call> expectedStrip(const std::vector<V>& vs, const Particle& p) {
    std::vector<glrec::Call> out{{"glBegin", {double(GL_LINE_STRIP)}}};
    for (const auto& v : vs) {
        out.push_back({"glColor4d", {R_ * v.shade, G_ * v.shade, B_ * v.shade, 0.5}});
        if (v.slot == 0) out.push_back({"glVertex3d", {p.pe.position.x, p.pe.position.Y, p.pe.position.z}});
        else out.push_back({"glVertex3d", {double(v.slot), 10.0 * v.slot, 0}});
    }
    out.push_back({"glEnd", {}});
    return out;
}

Particle ringParticle(int L, int R, int F, bool wrapped) {
    Particle p;
    p.pe.colour.r = R_;
    p.pe.colour.g = G_;
    p.pe.colour.b = B_;
    p.pe.position.x = 100;
    p.pe.position.Y = 200;
    p.drawPoint = false;
    Peer::arrange(p, L, R, F, wrapped);
    return p;
}

}  // namespace

TEST(ParticleDraw, TailStripCases) {
    struct Case {
        const char* what;
        int L, R, F;
        bool wrapped;
        std::vector<V> strip;
    };
    const double third = 1.0 / 3;
    // Shade goes with the place in the strip, not with the slot. Wrapped with L=3, R=2, reading
    // starts at slot 2: slots 2, 3, 1 get 1/3, 2/3, 1. With F=1 slot 2 drops out and slot 3 takes
    // 1/3. The shortest strip is the head twice.
    const std::vector<Case> cases = {
        {"wrapped, moving", 3, 2, 0, true, {{2, third}, {3, 2.0 / 3}, {1, 1}, {0, 1}}},
        {"wrapped, fading 1", 3, 2, 1, true, {{3, third}, {1, 2.0 / 3}, {0, 1}}},
        {"wrapped, fading 2", 3, 2, 2, true, {{0, 1}, {0, 1}}},
        {"wrapped, dead", 3, 2, 3, true, {{0, 1}, {0, 1}}},
        {"unwrapped, moving", 5, 4, 0, false, {{1, 0.25}, {2, 0.5}, {3, 0.75}, {0, 1}}},
        {"unwrapped, fading 1", 5, 4, 1, false, {{1, 0.25}, {2, 0.5}, {3, 0.75}, {0, 1}}},
        {"unwrapped, fading 2", 5, 4, 2, false, {{2, 0.25}, {3, 0.5}, {0, 1}}},
        {"unwrapped, fading 3", 5, 4, 3, false, {{3, 0.25}, {0, 1}}},
        {"unwrapped, dead", 5, 4, 4, false, {{0, 1}, {0, 1}}},
        {"nothing recorded yet", 5, 1, 0, false, {{0, 1}, {0, 1}}},
    };
    auto& rec = glrec::recorder();
    for (const auto& c : cases) {
        const Particle p = ringParticle(c.L, c.R, c.F, c.wrapped);
        rec.clear();
        p.draw();
        EXPECT_EQ(text(rec.calls), text(expectedStrip(c.strip, p))) << c.what;
        EXPECT_EQ(rec.structureFault(), "") << c.what;
    }
}

TEST(ParticleDraw, PointAfterTailInPlainColour) {
    Particle p = ringParticle(3, 2, 0, true);
    p.drawPoint = true;
    p.drawPointSize = 3;
    auto& rec = glrec::recorder();
    rec.clear();
    p.draw();
    auto expected = expectedStrip({{2, 1.0 / 3}, {3, 2.0 / 3}, {1, 1}, {0, 1}}, p);
    // The size must precede glBegin, since GL rejects glPointSize inside a begin/end pair.
    expected.push_back({"glPointSize", {3}});
    expected.push_back({"glBegin", {double(GL_POINTS)}});
    expected.push_back({"glColor4d", {R_, G_, B_, 0.5}});
    expected.push_back({"glVertex3d", {100, 200, 0}});
    expected.push_back({"glEnd", {}});
    EXPECT_EQ(text(rec.calls), text(expected));
}

// Without a tail not even an empty begin/end pair is made.
TEST(ParticleDraw, NothingToDrawMakesNoCall) {
    Particle p;
    p.drawPoint = false;
    auto& rec = glrec::recorder();
    rec.clear();
    p.draw();
    EXPECT_TRUE(rec.calls.empty());
}

TEST(ParticleDraw, RealMotionDrawsRecordedPositionsOldestFirst) {
    Particle p;
    p.drawPoint = false;
    p.addTail(4, sparks::ColourType{}, sparks::ColourType{});
    p.lifespan = 100;
    for (int i = 0; i < 6; ++i) p.move();  // wraps: slots hold moves 5, 6, 3, 4
    auto& rec = glrec::recorder();
    rec.clear();
    p.draw();
    const auto vertices = rec.named("glVertex3d");
    // Four slots and the head; the indexing below relies on this count.
    ASSERT_EQ(vertices.size(), 5u);
    // Stops before the head, which equals the newest slot and would fail the strict comparison.
    for (std::size_t i = 1; i < vertices.size() - 1; ++i)
        EXPECT_LT(vertices[i].args[1], vertices[i - 1].args[1]) << "falling particle: older is higher";
    EXPECT_EQ(vertices[3].args, vertices[4].args);  // newest recorded = current position
    const auto colours = rec.named("glColor4d");
    // The oldest of four slots has shade 1/4, the newest 4/4.
    EXPECT_DOUBLE_EQ(colours[0].args[0], 0.25);
    EXPECT_DOUBLE_EQ(colours[3].args[0], 1);
}
