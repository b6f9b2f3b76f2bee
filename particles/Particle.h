#pragma once
#include <cstdint>
#include <vector>

#include "particles/ColourType.h"
#include "particles/PhysicsEntity.h"
#include "particles/Point.h"
#include "particles/PointEntity.h"

namespace sparks {

// One element of the particle system: a moving entity with a lifespan counted
// in moves and an optional tail that remembers its latest positions in a ring.
//
// lifespan doubles as the state: > 0 moving, 0 fading (tail only), -1 held,
// -2 dead; anything below -2 is treated like 0 on the next move.
class Particle {
public:
    Particle();

    PointEntity pe;
    PhysicsEntity physe;
    std::int32_t lifespan = 100;
    bool drawPoint = true;
    std::int16_t drawPointSize = 2;

    void reset();
    bool alive() const;
    // A positive length starts a fresh, empty ring of that many slots (at most
    // 32767, the most that drawing can address); zero or less switches the
    // tail off and keeps the old ring.
    void addTail(std::int32_t length, const ColourType& startCol, const ColourType& endCol);
    void move();
    void draw() const;  // in ParticleDraw.cpp, the only part that needs GL

    static constexpr std::int32_t maxTailLength = 32767;

private:
    friend struct ParticleTestPeer;
    void updateTail();

    bool tailOn = false;
    std::int32_t tailLength = 0;
    std::vector<Point> tailPoints;  // slot s lives at index s - 1
    ColourType tailStartCol;
    ColourType tailEndCol;
    std::int32_t tailIndex = 0;
    bool tailWrapped = false;
    std::int32_t fadeCount = 0;
};

}  // namespace sparks
