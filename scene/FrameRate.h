#pragma once
// The scene's frame-rate rules in one place: how the frame loop counts frames,
// the rate the level-of-detail controller steers that count to, and the range
// of the particle count it steers. The frame loop and set-up follow them; the
// frame pacer predicts the count's reading from them.
#include <cstdint>

namespace sparks::frame_rate {

// A frame is counted only when more than this has passed since the last
// counted one (at least 34 ms on the integer clock).
constexpr double countingIntervalMs = 1000.0 / 30;
// A one-second window closes at the first counted frame more than this after
// it began.
constexpr std::int32_t windowLengthMs = 1000;

constexpr bool counted(std::int32_t sinceLastCountedMs) {
    return static_cast<double>(sinceLastCountedMs) > countingIntervalMs;
}
constexpr bool closesWindow(std::int32_t sinceWindowBeganMs) { return sinceWindowBeganMs > windowLengthMs; }

constexpr double targetFps = 24;
constexpr double fewestParticles = 10;
constexpr int mostParticles = 10000;

}  // namespace sparks::frame_rate
