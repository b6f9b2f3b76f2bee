#pragma once

namespace sparks {

// A mutable RGB colour; channels are meant to lie in 0..1 but are not checked.
class ColourType {
public:
    double r = 0;
    double g = 0;
    double b = 0;

    void reset();
    // Resets first, so copying a colour onto itself leaves black.
    void copy(const ColourType& newColour);
};

}  // namespace sparks
