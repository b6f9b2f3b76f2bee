/*
 * Checks how the form fills its pool of particles, respawns dead ones and leaves slots beyond the
 * current count alone. A pass spawns newly covered slots before it respawns dead ones, and moving
 * a slot in use takes one off its lifespan, so values read after a pass are one lower than those
 * spawned. Scripted draws must be listed in the exact order in which the recipes take them; seeded
 * tests check ranges instead. Large lifespans written by hand mark slots that a pass must not
 * respawn.
 */
#include <GL/gl.h>

#include <set>

#include "particles/Random.h"
#include "tests/unit/ParticlePeer.h"
#include "tests/unit/SceneFixture.h"

using namespace sparks;
using PPeer = sparks::ParticleTestPeer;

namespace {

// Draws for one first spawn without a trail: lifespan, x, y, r, g, b, push x3, trail test, size.
std::vector<float> plainFirstSpawn(float lifespan = 0.5f) {
    // The tenth value, 0.5, fails the trail test, so no trail length is drawn and the recipe takes
    // 11 draws; with a trail it would take 12. The default lifespan draw gives 0.5 * 500 = 250.
    return {lifespan, 0.5f, 0.5f, 0.1f, 0.2f, 0.3f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
}

std::vector<float> repeat(const std::vector<float>& draws, int times) {
    std::vector<float> out;
    for (int i = 0; i < times; ++i) out.insert(out.end(), draws.begin(), draws.end());
    return out;
}

}  // namespace

TEST_F(SceneTest, FirstSpawnRecipeDrawOrder) {
    form.ox = 0.2;
    form.mx = 0.3;
    form.oy = 0.1;
    form.my = -0.1;  // behind: lands on the stretch beyond the current position
    Particle p;
    ColourType start, end;
    {
        ScriptedDraws d({0.2f, 0.25f, 0.75f, 0.1f, 0.2f, 0.3f, 0.6f, 0.8f, 0.4f, 0.95f, 0.5f, 0.5f});
        Peer::firstSpawn(form, p, start, end);
        EXPECT_EQ(d.remaining(), 0u);
    }
    EXPECT_EQ(p.lifespan, 100);
    EXPECT_DOUBLE_EQ(p.pe.position.x, 0.2 + 0.25 * (0.3 - 0.2));
    // A forward step starts from the old position, so x is 0.2 + 0.25 * 0.1 = 0.225. A backward
    // one starts from the current position and carries on the same way, so y is -0.1 - 0.75 * 0.2
    // = -0.25.
    EXPECT_DOUBLE_EQ(p.pe.position.Y, -0.1 + 0.75 * (-0.1 - 0.1));
    EXPECT_EQ(p.pe.position.z, 0);
    // The draws are floats widened to double, and double(0.1f) differs from 0.1, so an exact
    // comparison needs the same widening here.
    EXPECT_EQ(p.pe.colour.r, double(0.1f));
    EXPECT_EQ(p.pe.colour.g, double(0.2f));
    EXPECT_EQ(p.pe.colour.b, double(0.3f));
    EXPECT_EQ(p.pe.force.direction.x, (double(0.6f) - 0.5) / 2);
    // Unlike x and z, the upward push is not centred on zero: a draw of 0.8 gives 0.4, and no draw
    // from 0 to 1 gives a negative push.
    EXPECT_EQ(p.pe.force.direction.Y, double(0.8f) / 2);
    EXPECT_EQ(p.pe.force.direction.z, (double(0.4f) - 0.5) / 2);
    EXPECT_TRUE(PPeer::tailOn(p));
    EXPECT_EQ(PPeer::tailLength(p), 10);
    EXPECT_EQ(PPeer::startCol(p).r, 0);  // no respawn yet in this frame: black
    EXPECT_EQ(PPeer::endCol(p).b, 0);
    EXPECT_EQ(p.drawPointSize, 4);  // 0.5 * 5 + 1 = 3.5, ties to even
}

TEST_F(SceneTest, RespawnRecipeDoublesLifespanAndColoursTrail) {
    Particle p;
    ColourType start, end;
    {
        // 37 from 0.37 * 100, then 0.95 and 0.85 double it twice, 0.3 stops.
        ScriptedDraws d(
            {0.37f, 0.95f, 0.85f, 0.3f, 0.5f, 0.5f, 0.1f, 0.2f, 0.3f, 0.5f, 0.5f, 0.5f, 0.99f, 1.0f, 0.75f});
        Peer::respawn(form, p, start, end);
        EXPECT_EQ(d.remaining(), 0u);
    }
    EXPECT_EQ(p.lifespan, 148);
    EXPECT_EQ(PPeer::tailLength(p), 20);
    EXPECT_EQ(PPeer::startCol(p).r, 1);
    EXPECT_EQ(PPeer::endCol(p).b, 1);
    EXPECT_EQ(start.r, 1);  // the frame's colours stay red and blue
    EXPECT_EQ(end.b, 1);
    EXPECT_EQ(p.drawPointSize, 2);  // 0.75 * 2 + 1 = 2.5 -> 2

    // Both threshold draws sit right on their limits. If the lifespan test also accepted equality,
    // 37 would double to 74; if the trail test did, it would ask for a length and use up the draw
    // meant for the size.
    ScriptedDraws d({0.37f, 0.8f, 0.5f, 0.5f, 0.1f, 0.2f, 0.3f, 0.5f, 0.5f, 0.5f, 0.9f, 0.0f});
    Peer::respawn(form, p, start, end);
    EXPECT_EQ(p.lifespan, 37);       // 0.8 is not above 0.8
    EXPECT_FALSE(PPeer::tailOn(p));  // 0.9 is not above 0.9
    EXPECT_EQ(p.drawPointSize, 1);
}

TEST_F(SceneTest, PointSizeRangesOfBothRecipes) {
    seedRandom(99);
    std::set<int> first, again;
    ColourType s, e;
    Particle p;
    for (int i = 0; i < 4000; ++i) {
        Peer::firstSpawn(form, p, s, e);
        first.insert(p.drawPointSize);
        Peer::respawn(form, p, s, e);
        again.insert(p.drawPointSize);
    }
    // The sizes are 5 * draw + 1 and 2 * draw + 1, rounded. The end values get only half the share
    // of the inner ones (6 needs a draw of about 0.9 or more), so the loop has to be long enough
    // to meet them all.
    EXPECT_EQ(first, (std::set<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(again, (std::set<int>{1, 2, 3}));
}

TEST_F(SceneTest, NoSettingTouchesNoSlot) {
    Peer::particlePass(form);
    EXPECT_EQ(Peer::filledSlots(form), 0);
    EXPECT_EQ(Peer::spawnedCount(form), 0);
    EXPECT_TRUE(glrec::recorder().calls.empty());
}

TEST_F(SceneTest, GrowthThenRespawnThenMoveAndDrawInSlotOrder) {
    Peer::setCount(form, 15);
    {
        ScriptedDraws d(repeat(plainFirstSpawn(), 15));
        Peer::particlePass(form);
        EXPECT_EQ(d.remaining(), 0u);  // every new slot alive: no respawn draw
    }
    EXPECT_EQ(Peer::spawnedCount(form), 15);
    EXPECT_EQ(Peer::filledSlots(form), 15);
    EXPECT_EQ(glrec::recorder().count("glPointSize"), 15);
    EXPECT_EQ(glrec::recorder().structureFault(), "");

    // Slot 3 dies; the count rises to 20: slots 16..20 first, then slot 3.
    Peer::particle(form, 3).lifespan = -2;
    const double slot5Y = Peer::particle(form, 5).pe.position.Y;
    Peer::setCount(form, 20);
    // The order of the draws proves the order of the work. Were slot 3 respawned first, it would
    // take the leading 0.25 and get a lifespan of 25 instead of the 10 that its own 0.1 gives.
    auto draws = repeat(plainFirstSpawn(0.25f), 5);  // lifespan 125 marks first spawns
    const std::vector<float> respawnDraws{0.1f, 0.0f, 0.5f, 0.5f, 0.1f, 0.2f, 0.3f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    draws.insert(draws.end(), respawnDraws.begin(), respawnDraws.end());
    {
        ScriptedDraws d(draws);
        Peer::particlePass(form);
        EXPECT_EQ(d.remaining(), 0u);
    }
    for (int i = 16; i <= 20; ++i) EXPECT_EQ(Peer::particle(form, i).lifespan, 124) << i;  // spawned, then moved
    EXPECT_EQ(Peer::particle(form, 3).lifespan, 9);                                        // respawned with 10
    EXPECT_NE(Peer::particle(form, 5).pe.position.Y, slot5Y);                              // moved again
}

TEST_F(SceneTest, FallingCountParksSlotsAndRisingCountSpawnsThemAfresh) {
    seedRandom(5);
    Peer::setCount(form, 20);
    Peer::particlePass(form);
    Peer::setCount(form, 15);
    // A first spawn stays below 500, so 100000 tells a slot that was left alone from one that was
    // spawned again.
    for (int i = 16; i <= 20; ++i) Peer::particle(form, i).lifespan = 100000;  // still alive
    const Point parked = Peer::particle(form, 17).pe.position;
    glrec::recorder().clear();
    Peer::particlePass(form);
    EXPECT_EQ(Peer::spawnedCount(form), 15);
    EXPECT_EQ(glrec::recorder().count("glPointSize"), 15);
    EXPECT_EQ(Peer::particle(form, 17).lifespan, 100000);  // neither moved nor aged
    EXPECT_EQ(Peer::particle(form, 17).pe.position.Y, parked.Y);

    // Slots 16 to 18 are spawned again although their particles are still alive: what counts is
    // that the slot lies above the spawned count, not its lifespan.
    Peer::setCount(form, 18);
    Peer::particlePass(form);
    for (int i = 16; i <= 18; ++i) EXPECT_LT(Peer::particle(form, i).lifespan, 500) << i;  // fresh first spawn
    for (int i = 19; i <= 20; ++i) EXPECT_EQ(Peer::particle(form, i).lifespan, 100000) << i;
    EXPECT_EQ(Peer::spawnedCount(form), 18);
}

TEST_F(SceneTest, EverySlotOfThePoolHoldsAParticleOfItsOwnFromItsFirstUse) {
    seedRandom(9);
    auto distinctParticles = [&](int slots) {
        std::set<const Particle*> seen;
        // The set holds addresses, so two slots sharing one particle would make it smaller than
        // the number of slots.
        for (int i = 1; i <= slots; ++i) seen.insert(&Peer::particle(form, i));
        return seen.size();
    };
    Peer::setCount(form, 250);
    Peer::particlePass(form);
    EXPECT_EQ(Peer::filledSlots(form), 250);
    EXPECT_FALSE(Peer::slotFilled(form, 251));
    EXPECT_EQ(distinctParticles(250), 250u);
    // A slot whose neighbours were already in use still starts from a new
    // particle's defaults and is first spawned like any other.
    Peer::setCount(form, 251);
    Peer::particlePass(form);
    EXPECT_TRUE(Peer::slotFilled(form, 251));
    EXPECT_GE(Peer::particle(form, 251).lifespan, 0);
    EXPECT_LT(Peer::particle(form, 251).lifespan, 500);

    // Marks an early slot before the pool grows from 251 to 10000. One move must leave 99999; a
    // lost or replaced particle would show a first spawn's lifespan instead.
    Peer::particle(form, 100).lifespan = 100000;
    Peer::setCount(form, 10000);
    Peer::particlePass(form);
    EXPECT_EQ(Peer::filledSlots(form), 10000);
    EXPECT_EQ(distinctParticles(10000), 10000u);
    EXPECT_EQ(Peer::particle(form, 100).lifespan, 99999);  // kept its own state, moved once
    EXPECT_EQ(glrec::recorder().structureFault(), "");
}

TEST_F(SceneTest, ParticlesSpawnOnTheEmittersLatestStep) {
    seedRandom(11);
    struct Case {
        // lo and hi bound the expected x. For the step from 0.3 back to 0.2 they are 0.1 and 0.2,
        // one step length beyond the current position, not the stretch just crossed.
        double ox, mx, lo, hi;
    };
    for (const auto c : {Case{0.2, 0.3, 0.2, 0.3}, Case{0.3, 0.2, 0.1, 0.2}}) {
        form.ox = c.ox;
        form.mx = c.mx;
        // With no step in y there is no stretch to spread over, so y must be exactly 0 whatever is
        // drawn.
        form.oy = form.my = 0;
        Particle p;
        ColourType s, e;
        for (int i = 0; i < 2000; ++i) {
            Peer::firstSpawn(form, p, s, e);
            ASSERT_GE(p.pe.position.x, c.lo - 1e-12);
            ASSERT_LE(p.pe.position.x, c.hi + 1e-12);
            ASSERT_EQ(p.pe.position.Y, 0);
        }
    }
}
