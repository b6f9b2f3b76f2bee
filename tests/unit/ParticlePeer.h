#pragma once
// Reads and arranges a particle's private tail state for tests.
#include "particles/Particle.h"

namespace sparks {

struct ParticleTestPeer {
    static bool tailOn(const Particle& p) { return p.tailOn; }
    static std::int32_t tailIndex(const Particle& p) { return p.tailIndex; }
    static std::int32_t tailLength(const Particle& p) { return p.tailLength; }
    static bool tailWrapped(const Particle& p) { return p.tailWrapped; }
    static std::int32_t fadeCount(const Particle& p) { return p.fadeCount; }
    static const Point& slot(const Particle& p, int s) { return p.tailPoints.at(static_cast<std::size_t>(s - 1)); }
    static const ColourType& startCol(const Particle& p) { return p.tailStartCol; }
    static const ColourType& endCol(const Particle& p) { return p.tailEndCol; }

    // A ring of L slots whose slot s sits at (s, 10 s, 0).
    static void arrange(Particle& p, std::int32_t L, std::int32_t R, std::int32_t F, bool wrapped) {
        p.addTail(L, ColourType{}, ColourType{});
        for (int s = 1; s <= L; ++s) {
            p.tailPoints[static_cast<std::size_t>(s - 1)].x = s;
            p.tailPoints[static_cast<std::size_t>(s - 1)].Y = 10 * s;
        }
        p.tailIndex = R;
        p.fadeCount = F;
        p.tailWrapped = wrapped;
    }
};

}  // namespace sparks
