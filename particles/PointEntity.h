#pragma once
#include "particles/ColourType.h"
#include "particles/Force.h"
#include "particles/Point.h"

namespace sparks {

// A point that moves at a constant speed: each move turns its own decaying
// push plus gravity into a velocity of length maxspeed and swings the heading
// half-way towards it.
class PointEntity {
public:
    PointEntity();

    Point position;
    Point heading;
    ColourType colour;
    double maxspeed = 0;
    double curspeed = 0;
    sparks::force force;  // not touched by reset
    sparks::force gravity;

    // Restores position, heading, colour, speeds and gravity; leaves the push.
    void reset();
    void move();

private:
    Point velocity;  // scratch for the current move
};

}  // namespace sparks
