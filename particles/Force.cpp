/*
 * Shrinks a push component by component, leaving a zero push untouched.
 */
#include "particles/Force.h"

namespace sparks {
namespace {

void decayComponent(double& c, double rate) {
    if (c < 0) {
        c = c - c * rate;
        if (c > 0) c = 0;
    } else if (c > 0) {
        c = c - c * rate;
        // Catches rates above 1: 2 at rate 1.5 gives -1, which becomes 0.
        if (c < 0) c = 0;
    }
}

}  // namespace

void force::decay() {
    if (direction.x == 0 && direction.Y == 0 && direction.z == 0) return;
    decayComponent(direction.x, decayRate);
    decayComponent(direction.Y, decayRate);
    decayComponent(direction.z, decayRate);
}

}  // namespace sparks
