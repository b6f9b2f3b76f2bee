#pragma once
// The frame loop's throttled counter as a model, for tests and benchmarks
// that drive the frame pacer without a scene: the same rules
// (scene/FrameRate.h), fed the frame clock's reading of each frame drawn.
#include <cstdint>

#include "scene/FramePacer.h"
#include "scene/FrameRate.h"

namespace sparks {

struct FrameCounterModel {
    std::int32_t lastCounted = 0, windowBegan = 0;
    int frames = 0;
    double reading = 0;

    void frame(std::int32_t nowMs) {
        if (!frame_rate::counted(nowMs - lastCounted)) return;
        ++frames;
        lastCounted = nowMs;
        if (!frame_rate::closesWindow(nowMs - windowBegan)) return;
        windowBegan = nowMs;
        reading = frames;
        frames = 0;
    }
    FramePacer::Counter state() const { return {lastCounted, reading}; }
};

}  // namespace sparks
