/*
 * Hands out references to fields of a live Mainform, so a write through one changes the scene
 * itself, while width and height come back as copies. Other functions forward to the scene's own
 * pass and spawn methods, so a test can arrange state, run one step and read the result. The two
 * count setters throw away the LOD controller and build another, so a reference taken from lod()
 * earlier must not be used after them.
 */
#pragma once
// The scene's one access point for tests and benchmarks: its private state,
// read and arranged from outside.
#include <cstddef>
#include <cstdint>

#include "scene/FrameRate.h"
#include "scene/Mainform.h"

namespace sparks {

struct MainformTestPeer {
    static std::int32_t& lastFrameTime(Mainform& f) { return f.lastFrameTime; }
    static std::int16_t& frameCount(Mainform& f) { return f.frameCount; }
    static std::int32_t& lastSecondTime(Mainform& f) { return f.lastSecondTime; }
    static double& fps(Mainform& f) { return f.fps; }
    static std::int16_t& mouseMoveCount(Mainform& f) { return f.mouseMoveCount; }
    static std::int32_t& spawnedCount(Mainform& f) { return f.spawnedCount; }
    static std::int32_t widthPx(Mainform& f) { return f.widthPx; }
    static std::int32_t heightPx(Mainform& f) { return f.heightPx; }
    // Slots count from 1: slot 1 is element 0. The index is not range-checked, so slot must lie
    // between 1 and the number of slots.
    static bool slotFilled(Mainform& f, int slot) {
        return (*f.particles)[static_cast<std::size_t>(slot - 1)] != nullptr;
    }
    static int filledSlots(Mainform& f) {
        int n = 0;
        for (const auto& p : *f.particles) n += p != nullptr;
        return n;
    }
    static Particle& particle(Mainform& f, int slot) { return f.particleAt(slot); }
    static bool hasLod(Mainform& f) { return f.lod_.has_value(); }
    static LOD& lod(Mainform& f) { return f.lod(); }
    static const Genome& genome(Mainform& f) { return f.genome(); }
    // A fresh controller whose "Triangles" reads exactly n.
    static void setCount(Mainform& f, double n) {
        f.lod_.reset();
        // Both bounds are n, which leaves the controller no room to move the count.
        f.lod().addSetting("Triangles", n, n, 0);
    }
    // A fresh controller with the scene's range whose "Triangles" reads n, free to move.
    static void setMovingCount(Mainform& f, double n) {
        f.lod_.reset();
        f.lod().setTargetFPS(frame_rate::targetFps);
        // The last argument is a position from -1 at the fewest to 1 at the most. With bounds of
        // 100 and 300, n = 250 would give 2 * 150 / 200 - 1 = 0.5. An n outside the bounds falls
        // outside -1 to 1.
        f.lod().addSetting(
            "Triangles", frame_rate::fewestParticles, frame_rate::mostParticles,
            2 * (n - frame_rate::fewestParticles) / (frame_rate::mostParticles - frame_rate::fewestParticles) - 1);
    }
    static void particlePass(Mainform& f) { f.particlePass(); }
    static void firstSpawn(Mainform& f, Particle& p, ColourType& s, ColourType& e) { f.firstSpawn(p, s, e); }
    static void respawn(Mainform& f, Particle& p, ColourType& s, ColourType& e) { f.respawn(p, s, e); }
};

}  // namespace sparks
