#pragma once
#include "particles/Point.h"

namespace sparks {

// A push whose components shrink towards zero by decayRate each time it is
// applied; a component never changes sign. Defined here so that it inlines
// into every move.
class force {
public:
    Point direction;
    double decayRate = 0.04;

    void decay() {
        if (direction.x == 0 && direction.Y == 0 && direction.z == 0) return;
        decayComponent(direction.x, decayRate);
        decayComponent(direction.Y, decayRate);
        decayComponent(direction.z, decayRate);
    }

private:
    static void decayComponent(double& c, double rate) {
        if (c < 0) {
            c = c - c * rate;
            if (c > 0) c = 0;
        } else if (c > 0) {
            c = c - c * rate;
            if (c < 0) c = 0;
        }
    }
};

}  // namespace sparks
