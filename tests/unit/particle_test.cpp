/*
 * Drives a particle through repeated moves and checks how its lifespan, motion and tail change
 * together. Tests set lifespan directly, call move(), then read the public fields and, through
 * Peer, the tail's ring and counters. A positive lifespan counts down; 0 is a stopped particle
 * whose tail may still fade, -1 is held in place and -2 is dead. Ring slots are numbered from 1,
 * and tailIndex is the slot that the next recorded position goes into.
 */
#include <gtest/gtest.h>

#include "particles/Particle.h"
#include "tests/unit/ParticlePeer.h"

using sparks::ColourType;
using sparks::Particle;
using Peer = sparks::ParticleTestPeer;

namespace {

ColourType colour(double r, double g, double b) {
    ColourType c;
    c.r = r;
    c.g = g;
    c.b = b;
    return c;
}

// Moves the particle and says whether its entity moved.
bool moved(Particle& p) {
    const double y = p.pe.position.Y;
    p.move();
    // Compares Y exactly, so a change in X alone would count as not moved.
    return p.pe.position.Y != y;
}

}  // namespace

TEST(ParticleLifecycle, AliveExceptMinusTwo) {
    for (int span : {100, 1, 0, -1, -3}) {
        Particle p;
        p.lifespan = span;
        EXPECT_TRUE(p.alive()) << span;
    }
    Particle dead;
    dead.lifespan = -2;
    EXPECT_FALSE(dead.alive());
}

TEST(ParticleLifecycle, WithoutTailStopsAndDiesOnTheLastMove) {
    Particle p;
    p.lifespan = 3;
    EXPECT_TRUE(moved(p));
    EXPECT_TRUE(moved(p));
    // lifespan goes 3, 2, 1 over two moves; the third finds 1 and turns it into -2 without moving,
    // so a lifespan of 3 gives two steps of motion.
    EXPECT_FALSE(moved(p));
    EXPECT_EQ(p.lifespan, -2);
    EXPECT_FALSE(moved(p));
    EXPECT_EQ(p.lifespan, -2);
}

TEST(ParticleLifecycle, StateCodesTable) {
    struct Case {
        int before;
        bool tail;
        int after;
        bool moves;
    };
    // Without a tail, 1, 0 and -3 end at -2; with one, 1 and -3 go to 0 so that the tail can fade
    // first. -1 stays as it is in both cases.
    const Case cases[] = {
        {5, false, 4, true},    {1, false, -2, false},  {0, false, -2, false},
        {-1, false, -1, false}, {-3, false, -2, false}, {-2, false, -2, false},
        {1, true, 0, false},    {-3, true, 0, false},   {-1, true, -1, false},
    };
    for (const auto& c : cases) {
        Particle p;
        if (c.tail) {  // a tail with three recorded positions, so one fade step does not end it
            p.addTail(10, ColourType{}, ColourType{});
            for (int i = 0; i < 3; ++i) p.move();
        }
        // Set after the tail's own moves, because those would count it down.
        p.lifespan = c.before;
        EXPECT_EQ(moved(p), c.moves) << c.before << (c.tail ? " tail" : "");
        EXPECT_EQ(p.lifespan, c.after) << c.before << (c.tail ? " tail" : "");
    }
}

TEST(ParticleTail, ShortLifeFadesThroughUnwrappedRing) {
    Particle p;
    p.addTail(5, colour(1, 0, 0), colour(0, 0, 1));
    p.lifespan = 3;
    p.move();
    p.move();
    EXPECT_EQ(Peer::tailIndex(p), 3);
    EXPECT_EQ(Peer::slot(p, 2).Y, p.pe.position.Y);  // newest equals current
    EXPECT_LT(Peer::slot(p, 2).Y, Peer::slot(p, 1).Y);
    // Two positions are recorded, so tailIndex is 3. The stopped moves raise fadeCount to 1, 2 and
    // 3, and the particle dies when it reaches tailIndex.
    p.move();
    EXPECT_EQ(p.lifespan, 0);
    EXPECT_EQ(Peer::fadeCount(p), 1);
    p.move();
    EXPECT_TRUE(p.alive());
    p.move();
    EXPECT_EQ(Peer::fadeCount(p), 3);
    EXPECT_FALSE(p.alive());
    // Moving a faded particle again returns it to dead at once, without motion.
    EXPECT_FALSE(moved(p));
    EXPECT_FALSE(p.alive());
}

TEST(ParticleTail, RingWrapsAndOverwritesOldest) {
    Particle p;
    p.addTail(3, ColourType{}, ColourType{});
    p.lifespan = 1000;
    p.move();
    p.move();
    p.move();
    // Three writes fill slots 1 to 3 and the index returns to 1, so the next move replaces the
    // oldest position.
    EXPECT_EQ(Peer::tailIndex(p), 1);
    EXPECT_TRUE(Peer::tailWrapped(p));
    const double third = Peer::slot(p, 3).Y;
    p.move();
    EXPECT_EQ(Peer::slot(p, 1).Y, p.pe.position.Y);
    EXPECT_LT(Peer::slot(p, 1).Y, third);
    p.lifespan = 1;  // stops on the next move
    p.move();
    p.move();
    EXPECT_TRUE(p.alive());
    p.move();
    EXPECT_FALSE(p.alive());  // third stopped move: fadeCount reaches the length
}

TEST(ParticleTail, ZeroLifespanWithFreshTailDiesOnFirstMove) {
    Particle p;
    p.addTail(4, ColourType{}, ColourType{});
    p.lifespan = 0;
    // Nothing is recorded yet and tailIndex is still 1, so the first stopped move already ends the
    // fade.
    p.move();
    EXPECT_FALSE(p.alive());
}

TEST(ParticleTail, AddTailStartsFreshOrSwitchesOff) {
    Particle p;
    p.addTail(4, colour(1, 0, 0), colour(0, 0, 1));
    p.lifespan = 100;
    p.move();
    p.move();
    EXPECT_EQ(Peer::startCol(p).r, 1);
    EXPECT_EQ(Peer::endCol(p).b, 1);

    p.addTail(0, ColourType{}, ColourType{});  // off, ring and counters kept
    EXPECT_FALSE(Peer::tailOn(p));
    EXPECT_EQ(Peer::tailIndex(p), 3);
    EXPECT_EQ(Peer::tailLength(p), 4);
    EXPECT_EQ(Peer::startCol(p).r, 1);
    // A negative length acts like 0 and leaves the stored length at 4.
    p.addTail(-7, ColourType{}, ColourType{});
    EXPECT_EQ(Peer::tailLength(p), 4);

    p.addTail(6, ColourType{}, ColourType{});  // a fresh, empty ring
    EXPECT_TRUE(Peer::tailOn(p));
    EXPECT_EQ(Peer::tailIndex(p), 1);
    EXPECT_EQ(Peer::tailLength(p), 6);
    EXPECT_FALSE(Peer::tailWrapped(p));
    EXPECT_EQ(Peer::fadeCount(p), 0);
    EXPECT_EQ(Peer::slot(p, 1).Y, 0);
    EXPECT_EQ(Peer::startCol(p).r, 0);

    p.addTail(100000, ColourType{}, ColourType{});  // capped to what drawing can address
    EXPECT_EQ(Peer::tailLength(p), Particle::maxTailLength);
}

TEST(ParticleTail, ResetKeepsObjectsAndSwitchesTailOff) {
    Particle p;
    // Addresses are taken first to show that reset() changes both objects in place, so pointers to
    // them stay valid.
    const auto* pe = &p.pe;
    const auto* physe = &p.physe;
    p.addTail(4, ColourType{}, ColourType{});
    p.lifespan = 7;
    p.drawPoint = false;
    p.drawPointSize = 5;
    p.pe.position.x = 3;
    p.pe.force.direction.x = 0.2;
    p.physe.solid = false;
    p.reset();
    EXPECT_EQ(&p.pe, pe);
    EXPECT_EQ(&p.physe, physe);
    EXPECT_FALSE(Peer::tailOn(p));
    EXPECT_EQ(p.lifespan, 100);
    EXPECT_TRUE(p.drawPoint);
    EXPECT_EQ(p.drawPointSize, 2);
    EXPECT_EQ(p.pe.position.x, 0);
    EXPECT_EQ(p.pe.force.direction.x, 0.2);  // the entity's push survives reset
    EXPECT_TRUE(p.physe.solid);
}

TEST(ParticleLifecycle, HeldWithoutTailNeverMovesOrDies) {
    Particle p;
    p.lifespan = -1;
    for (int i = 0; i < 50; ++i) EXPECT_FALSE(moved(p));
    EXPECT_EQ(p.lifespan, -1);
}
