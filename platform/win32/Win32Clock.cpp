// The frame clock. Windows has no GLUT, so the multimedia timer's millisecond
// count stands in, taken relative to its first reading so that it starts near
// 0 as GLUT's elapsed time does. Its resolution is raised to 1 ms for the run,
// as the frame counter tells 33 ms from 34 ms.
#include "platform/Clock.h"
#include "platform/win32/Win32State.h"

#include <mmsystem.h>

namespace platform {

std::int32_t elapsedTimeMs() {
    static bool started = false;
    static DWORD origin = 0;
    if (!started) {
        started = true;
        timeBeginPeriod(1);
        origin = timeGetTime();
    }
    // Milliseconds modulo 2^32 since the first reading, read as signed.
    return static_cast<std::int32_t>(timeGetTime() - origin);
}

std::int64_t pacingClockMicros() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return win32::microsOfPerformanceCount(now.QuadPart);
}

}  // namespace platform

namespace platform::win32 {

// The compositor's times are counts of the same counter, so they compare with
// the pacing clock.
std::int64_t microsOfPerformanceCount(std::int64_t count) {
    static const LONGLONG frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f.QuadPart;
    }();
    return count / frequency * 1000000 + count % frequency * 1000000 / frequency;
}

}  // namespace platform::win32
