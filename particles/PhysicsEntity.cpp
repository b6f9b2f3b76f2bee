/*
 * Puts both properties back to a new object's values.
 */
#include "particles/PhysicsEntity.h"

namespace sparks {

void PhysicsEntity::reset() {
    solid = true;
    bounciness = 0.3;
}

}  // namespace sparks
