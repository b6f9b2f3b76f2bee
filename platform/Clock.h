#pragma once
// The frame loop's millisecond clock: a signed 32-bit count that starts near 0
// at its first reading in the run. Only the modes that draw read it.
#include <cstdint>

namespace platform {

std::int32_t elapsedTimeMs();

}  // namespace platform
