/*
 * Sets a colour's three channels to black or to another colour's values.
 */
#include "particles/ColourType.h"

namespace sparks {

void ColourType::reset() {
    r = 0;
    g = 0;
    b = 0;
}

void ColourType::copy(const ColourType& newColour) {
    reset();
    r = newColour.r;
    g = newColour.g;
    b = newColour.b;
}

}  // namespace sparks
