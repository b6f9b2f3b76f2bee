/*
 * Steers a point by its push and gravity, moving it one step per call.
 */
#include "particles/PointEntity.h"

#include "particles/Common.h"

namespace sparks {

PointEntity::PointEntity() { reset(); }

void PointEntity::reset() {
    position.reset();
    heading.reset();
    colour.r = 1;
    colour.g = 1;
    colour.b = 1;
    maxspeed = 0.001;
    curspeed = 0;
    gravity.direction.Y = -0.1;
    gravity.decayRate = 0;
}

void PointEntity::move() {
    velocity.copy(force.direction);
    // Decays after the copy, so this move still uses the full push.
    force.decay();
    velocity.add(gravity.direction);
    normalise(velocity);
    velocity.mult(maxspeed);
    // Zero when push and gravity cancel, which also zeroes heading and leaves position unchanged.
    curspeed = distance(origin(), velocity);
    heading.add(velocity);
    normalise(heading);
    heading.mult(curspeed);
    position.add(heading);
}

}  // namespace sparks
