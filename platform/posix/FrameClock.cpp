/*
 * Keeps two clocks: a millisecond count that a window system can replace through one shared
 * pointer, and a microsecond count that reads steady_clock regardless.
 */
#include "platform/posix/FrameClock.h"

#include <chrono>

#include "platform/Clock.h"

namespace platform::posix {
namespace {

ClockSource frameClockSource = nullptr;

}  // namespace

void useFrameClock(ClockSource source) { frameClockSource = source; }

}  // namespace platform::posix

namespace platform {

std::int32_t elapsedTimeMs() {
    if (posix::frameClockSource) return posix::frameClockSource();
    using Clock = std::chrono::steady_clock;
    // Set on the first call that gets this far, so that reading gives about 0.
    static const Clock::time_point origin = Clock::now();
    // Milliseconds modulo 2^32, read as signed, like GLUT's count.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - origin).count();
    // 2147483648 ms, about 24.9 days, comes out as -2147483648.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(ms));
}

std::int64_t pacingClockMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace platform
