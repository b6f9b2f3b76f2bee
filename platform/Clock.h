#pragma once
// The frame loop's millisecond clock: a signed 32-bit count that starts near 0
// at its first reading in the run. Only the modes that draw read it.
#include <cstdint>

namespace platform {

std::int32_t elapsedTimeMs();

// The frame pacer's clock: monotonic microseconds, from an arbitrary origin.
std::int64_t pacingClockMicros();

}  // namespace platform
