// The frame clock is GLUT's elapsed time, started at its first reading, so
// only the modes that draw ever start GLUT. GLUT ends the process when the
// display has no GLX; there a monotonic clock of the same shape stands in.
#include <GL/freeglut_std.h>

#include <chrono>
#include <string>

#include "platform/Clock.h"
#include "platform/x11/X11Platform.h"

namespace platform::x11 {
namespace {

bool glxOnDisplay = false;
std::string programName = "sparks";

}  // namespace

void prepareFrameClock(bool glxAvailable) { glxOnDisplay = glxAvailable; }

void setProgramName(const char* name) {
    if (name && *name) programName = name;
}

}  // namespace platform::x11

namespace platform {

std::int32_t elapsedTimeMs() {
    using namespace platform::x11;
    using Clock = std::chrono::steady_clock;
    static bool started = false;
    static Clock::time_point origin;
    if (!started) {
        started = true;
        origin = Clock::now();
        if (glxOnDisplay) {
            // Only the program's name: GLUT must take none of the saver's switches.
            int argc = 1;
            char* argv[] = {programName.data(), nullptr};
            glutInit(&argc, argv);
            installErrorHandlers();   // glutInit installs its own
        }
    }
    if (glxOnDisplay) return glutGet(GLUT_ELAPSED_TIME);
    // Milliseconds modulo 2^32, read as signed, like GLUT's count.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - origin).count();
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(ms));
}

}  // namespace platform
