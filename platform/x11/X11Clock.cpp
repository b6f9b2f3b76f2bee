// The frame clock is GLUT's elapsed time, so only the modes that draw ever
// start GLUT. GLUT ends the process when the display has no GLX; there a
// monotonic clock of the same shape stands in.
//
// Starting GLUT opens a connection and a GL screen of its own, tens of
// milliseconds. Once the program's own GL driver is loaded (its first window's
// visual is being chosen) GLUT starts on a helper thread, beside the rest of
// set-up; the first reading waits for it, so the clock still reads near 0 then.
#include <GL/freeglut_std.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "platform/Clock.h"
#include "platform/x11/X11Platform.h"

namespace platform::x11 {
namespace {

bool glxOnDisplay = false;
std::string programName = "sparks";

std::once_flag glutStart;
// Never destroyed: a program that ends while GLUT starts joins it first
// (finishFrameClockStart), and a thread object must not be destroyed joinable.
std::thread& glutStarter = *new std::thread;

void startGlut() {
    // Only the program's name: GLUT must take none of the saver's switches.
    int argc = 1;
    char* argv[] = {programName.data(), nullptr};
    glutInit(&argc, argv);
}

}  // namespace

void startFrameClockEarly() {
    if (!glxOnDisplay) return;
    std::call_once(glutStart, [] { glutStarter = std::thread(startGlut); });
}

void finishFrameClockStart() {
    if (glutStarter.joinable()) glutStarter.join();
}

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
            std::call_once(glutStart, startGlut);   // unless already started early
            finishFrameClockStart();
            installErrorHandlers();   // in case GLUT installed its own
        }
    }
    if (glxOnDisplay) return glutGet(GLUT_ELAPSED_TIME);
    // Milliseconds modulo 2^32, read as signed, like GLUT's count.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - origin).count();
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(ms));
}

}  // namespace platform
