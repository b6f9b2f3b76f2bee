#pragma once
// The frame clock of a Linux run (platform/Clock.h): a monotonic clock of
// GLUT's shape, milliseconds since its first reading, unless the window system
// hands it a source of its own (X11 on a display with GLX: GLUT's elapsed time).
#include <cstdint>

namespace platform::posix {

using ClockSource = std::int32_t (*)();

// Called when the window system is opened, before the first reading;
// nullptr: the monotonic clock.
void useFrameClock(ClockSource source);

}  // namespace platform::posix
