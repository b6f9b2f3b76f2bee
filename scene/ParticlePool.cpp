// The particle pass of every frame: bring the pool up to the count the
// level-of-detail controller asks for, give dead particles a new life, then
// move and draw each one. New particles appear on the emitter's latest step.
#include <algorithm>
#include <cassert>
#include <limits>

#include "particles/Common.h"
#include "particles/Convert.h"
#include "particles/Random.h"
#include "scene/Mainform.h"

namespace sparks {
namespace {

double draw() { return static_cast<double>(rnd()); }

void setColour(ColourType& c, double r, double g, double b) {
    c.r = r;
    c.g = g;
    c.b = b;
}

}  // namespace

std::int16_t Mainform::particleCount() { return toInt16(lod().getSettingScaled("Triangles")); }

void Mainform::particlePass() {
    const std::int16_t count = particleCount();
    if (count <= 0) return;
    assert(count <= poolSize);  // the setting's range ends at the pool's size

    // The frame's trail colours: black until a respawn sets them.
    ColourType startCol;
    ColourType endCol;

    if (count > spawnedCount)
        for (int i = spawnedCount + 1; i <= count; ++i) firstSpawn(particleAt(i), startCol, endCol);
    spawnedCount = count;
    for (int i = 1; i <= count; ++i) {
        Particle& p = particleAt(i);
        if (!p.alive()) respawn(p, startCol, endCol);
    }
    for (int i = 1; i <= count; ++i) {
        Particle& p = particleAt(i);
        p.move();
        p.draw();
    }
}

void Mainform::spawnPosition(Particle& p) {
    const double lowX = minOf(mx, ox);
    p.pe.position.x = lowX + draw() * (mx - ox);
    const double lowY = minOf(my, oy);
    p.pe.position.Y = lowY + draw() * (my - oy);
    p.pe.position.z = 0;
}

namespace {

void randomColour(Particle& p) {
    p.pe.colour.r = draw();
    p.pe.colour.g = draw();
    p.pe.colour.b = draw();
}

void randomPush(Particle& p) {
    const double d1 = draw();
    const double d2 = draw();
    const double d3 = draw();
    p.pe.force.direction.x = (d1 - 0.5) / 2;
    p.pe.force.direction.Y = d2 / 2;
    p.pe.force.direction.z = (d3 - 0.5) / 2;
}

}  // namespace

void Mainform::trailTest(Particle& p, const ColourType& startCol, const ColourType& endCol) {
    if (!(rnd() > 0.9f)) return;
    const std::int32_t length = toInt32(draw() * 20);
    p.addTail(length, startCol, endCol);
}

void Mainform::firstSpawn(Particle& p, ColourType& startCol, ColourType& endCol) {
    p.reset();
    p.lifespan = toInt32(draw() * 500);
    spawnPosition(p);
    randomColour(p);
    randomPush(p);
    trailTest(p, startCol, endCol);
    p.drawPointSize = toInt16(draw() * 5 + 1);
}

void Mainform::respawn(Particle& p, ColourType& startCol, ColourType& endCol) {
    p.reset();
    p.lifespan = toInt32(draw() * 100);
    // Each draw above 0.8 doubles the lifespan; held at the 32-bit ceiling,
    // which takes 25 doublings in a row to reach.
    while (rnd() > 0.8f)
        p.lifespan = static_cast<std::int32_t>(std::min<std::int64_t>(static_cast<std::int64_t>(p.lifespan) * 2,
                                                                      std::numeric_limits<std::int32_t>::max()));
    spawnPosition(p);
    randomColour(p);
    randomPush(p);
    setColour(startCol, 1, 0, 0);
    setColour(endCol, 0, 0, 1);
    trailTest(p, startCol, endCol);
    p.drawPointSize = toInt16(draw() * 2 + 1);
}

}  // namespace sparks
