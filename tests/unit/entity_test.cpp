/*
 * Checks how forces fade and how entities move under them. Each test sets a push, a heading or
 * other state, calls decay or move, and compares the result with values worked out by hand. By
 * default gravity pulls with 0.1 along negative Y and speed is capped at 0.001, and most expected
 * numbers follow from these two.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "particles/Common.h"
#include "particles/Force.h"
#include "particles/PhysicsEntity.h"
#include "particles/PointEntity.h"
#include "tests/unit/Points.h"

using sparks::force;
using sparks::Point;
using sparks::PointEntity;
using sparks::testing::pt;

namespace {}  // namespace

// Each component is multiplied by 1 - rate, but not past zero: -0.5 at 0.04 gives -0.48, and a
// rate of 1.5 would give a factor of -0.5, so the result is 0. A rate of -0.5 gives a factor of
// 1.5.
TEST(ForceTest, DecayTable) {
    struct Case {
        Point in;
        double rate;
        Point out;
    };
    const Case cases[] = {
        {pt(1, -0.5, 0), 0.04, pt(0.96, -0.48, 0)}, {pt(0, 0, 0.5), 0.04, pt(0, 0, 0.48)},
        {pt(0, 0, 0), 0.04, pt(0, 0, 0)},           {pt(1, -1, 2), 1.5, pt(0, 0, 0)},  // would cross zero: stops at 0
        {pt(-1, 1, 0), -0.5, pt(-1.5, 1.5, 0)},  // a negative rate grows, sign kept
    };
    for (const auto& c : cases) {
        force f;
        f.direction = c.in;
        f.decayRate = c.rate;
        f.decay();
        EXPECT_DOUBLE_EQ(f.direction.x, c.out.x);
        EXPECT_DOUBLE_EQ(f.direction.Y, c.out.Y);
        EXPECT_DOUBLE_EQ(f.direction.z, c.out.z);
    }
    EXPECT_EQ(force{}.decayRate, 0.04);
}

TEST(PointEntityTest, FallsUnderGravityAtMaxSpeed) {
    PointEntity e;
    // Three moves of 0.001 each make the -0.003 expected below.
    for (int i = 0; i < 3; ++i) e.move();
    EXPECT_DOUBLE_EQ(e.position.x, 0);
    EXPECT_DOUBLE_EQ(e.position.Y, -0.003);
    EXPECT_DOUBLE_EQ(e.position.z, 0);
    EXPECT_DOUBLE_EQ(e.curspeed, 0.001);
}

TEST(PointEntityTest, PushedEntityKeepsConstantSpeedAndTurnsDown) {
    PointEntity e;
    e.force.direction = pt(0.2, 0.4, -0.1);
    Point before = e.position;
    // Starts positive, so the final check cannot pass unless the moves turn the heading.
    double lastY = 1;
    for (int i = 0; i < 200; ++i) {
        e.move();
        const double step = sparks::distance(before, e.position);
        EXPECT_NEAR(step, 0.001, 1e-15) << "move " << i;
        before = e.position;
        lastY = e.heading.Y;
    }
    EXPECT_LT(lastY, 0);  // the decaying push has given way to gravity
    EXPECT_NEAR(e.force.direction.Y, 0.4 * std::pow(0.96, 200), 1e-12);
}

TEST(PointEntityTest, ForceCancellingGravityLeavesPositionUnchanged) {
    PointEntity e;
    e.position = pt(0.5, 0.5, 0);
    // The push equals gravity with opposite sign, so the sum has no direction to move in. It still
    // decays afterwards, to 0.1 * 0.96 = 0.096, which leaves a net pull of -0.004 for the next
    // move.
    e.force.direction = pt(0, 0.1, 0);
    e.move();
    EXPECT_EQ(e.curspeed, 0);
    EXPECT_EQ(e.position.x, 0.5);
    EXPECT_EQ(e.position.Y, 0.5);
    EXPECT_DOUBLE_EQ(e.force.direction.Y, 0.096);
    e.move();  // the decayed push no longer cancels gravity
    EXPECT_LT(e.position.Y, 0.5);
}

TEST(PointEntityTest, OppositeHeadingAndVelocityStop) {
    PointEntity e;
    e.heading = pt(0, 0.001, 0);  // upwards, against gravity's velocity
    e.move();
    EXPECT_EQ(e.position.Y, 0);
    EXPECT_EQ(e.heading.Y, 0);
}

TEST(PointEntityTest, ResetKeepsThePush) {
    PointEntity e;
    e.force.direction = pt(0.3, 0, 0);
    e.force.decayRate = 0.5;
    // One move at rate 0.5 halves the push from 0.3 to 0.15. Reset must keep that decayed value,
    // not bring back 0.3.
    e.move();
    e.colour.r = 0.2;
    e.maxspeed = 5;
    e.gravity.direction.Y = 3;
    e.gravity.decayRate = 1;
    e.reset();
    EXPECT_EQ(e.force.direction.x, 0.15);
    EXPECT_EQ(e.force.decayRate, 0.5);
    EXPECT_EQ(e.position.x, 0);
    EXPECT_EQ(e.heading.x, 0);
    EXPECT_EQ(e.colour.r, 1);
    EXPECT_EQ(e.maxspeed, 0.001);
    EXPECT_EQ(e.curspeed, 0);
    EXPECT_EQ(e.gravity.direction.Y, -0.1);
    EXPECT_EQ(e.gravity.decayRate, 0);

    sparks::PhysicsEntity ph;
    ph.solid = false;
    ph.bounciness = 2;
    ph.reset();
    EXPECT_TRUE(ph.solid);
    EXPECT_EQ(ph.bounciness, 0.3);
}
