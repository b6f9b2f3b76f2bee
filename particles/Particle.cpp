/*
 * Counts a particle's life down and records its path in a ring of positions. Once the count runs
 * out, the tail keeps it alive until enough fading moves have passed.
 */
#include "particles/Particle.h"

namespace sparks {

Particle::Particle() { reset(); }

void Particle::reset() {
    pe.reset();
    physe.reset();
    lifespan = 100;
    tailOn = false;
    drawPoint = true;
    drawPointSize = 2;
}

bool Particle::alive() const { return lifespan != -2; }

void Particle::addTail(std::int32_t length, const ColourType& startCol, const ColourType& endCol) {
    if (length <= 0) {
        tailOn = false;
        return;
    }
    if (length > maxTailLength) length = maxTailLength;
    tailIndex = 1;
    tailWrapped = false;
    fadeCount = 0;
    tailLength = length;
    tailStartCol.copy(startCol);
    tailEndCol.copy(endCol);
    tailPoints.assign(static_cast<std::size_t>(length), Point{});
    tailOn = true;
}

void Particle::move() {
    if (lifespan > 0) lifespan -= 1;
    // Runs after the countdown, so a lifespan of 100 gives 99 changes of position. A tail holds
    // the state at 0 so that updateTail can end it.
    if (lifespan <= 0 && lifespan != -1) lifespan = tailOn ? 0 : -2;
    if (lifespan > 0) pe.move();
    if (tailOn) updateTail();
}

void Particle::updateTail() {
    if (lifespan > 0) {
        Point& slot = tailPoints[static_cast<std::size_t>(tailIndex - 1)];
        slot.x = pe.position.x;
        slot.Y = pe.position.Y;
        slot.z = pe.position.z;
        tailIndex += 1;
        if (tailIndex > tailLength) {
            tailIndex = 1;
            tailWrapped = true;
        }
        return;
    }
    fadeCount += 1;
    // An unwrapped ring with 3 positions has tailIndex 4, so the particle dies on the fourth
    // fading move.
    if ((tailWrapped && fadeCount >= tailLength) || (!tailWrapped && fadeCount >= tailIndex)) lifespan = -2;
}

}  // namespace sparks
