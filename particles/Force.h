#pragma once
#include "particles/Point.h"

namespace sparks {

// A push whose components shrink towards zero by decayRate each time it is
// applied; a component never changes sign.
class force {
public:
    Point direction;
    double decayRate = 0.04;

    void decay();
};

}  // namespace sparks
