// The frame clock. Windows has no GLUT, so the multimedia timer's millisecond
// count stands in, taken relative to its first reading so that it starts near
// 0 as GLUT's elapsed time does. Its resolution is raised to 1 ms for the run,
// as the frame counter tells 33 ms from 34 ms.
#include <windows.h>
#include <mmsystem.h>

#include "platform/Clock.h"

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
    static const LONGLONG frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f.QuadPart;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<std::int64_t>(now.QuadPart / frequency * 1000000 +
                                     now.QuadPart % frequency * 1000000 / frequency);
}

}  // namespace platform
