// The frame clock is GLUT's elapsed time, so only the modes that draw ever
// start GLUT. GLUT ends the process when the display has no GLX; there the
// monotonic clock of the same shape (posix/FrameClock.cpp) stands in.
//
// Starting GLUT opens a connection and a GL screen of its own, tens of
// milliseconds. Once the program's own GL driver is loaded (its first window's
// visual is being chosen) GLUT starts on a helper thread, beside the rest of
// set-up; the first reading waits for it, so the clock still reads near 0 then
// (docs/performance.md, section 2, has what that start costs).
//
// GLUT's own answer to a failure (no connection to spare, a server that went
// away) is to print and exit, which on the helper thread would run the
// program's exit under set-up's feet. Its failures are caught instead: the
// helper stops where it is and the main thread, waiting for the clock, says
// what failed (GLUT's own words) and ends.
//
// GLUT's start also reads the window manager's check window, and fails when
// the root still names the one of a manager that died. That says nothing
// about the clock, so there the monotonic clock stands in as well.
#include <GL/freeglut_std.h>  // before its extensions, which need its macros
#include <GL/freeglut_ext.h>
#include <signal.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "platform/Clock.h"
#include "platform/posix/FrameClock.h"
#include "platform/posix/Report.h"
#include "platform/x11/X11Platform.h"
#include "platform/x11/X11State.h"

namespace platform::x11 {
namespace {

bool glxOnDisplay = false;
Display* clockDisplay = nullptr;  // the layer's connection, read on the main thread only
std::string programName = "sparks";
bool glutSkipped = false;
// What GLUT said when it failed, written before the failure is settled.
char glutComplaint[256] = "";

std::once_flag glutStart;
// Never destroyed: a program that ends while GLUT starts waits for it first
// (finishFrameClockStart), and a thread object must not be destroyed joinable.
std::thread& glutStarter = *new std::thread;

enum class GlutState { NotStarted, Starting, Ready, Failed };
std::mutex glutMutex;
std::condition_variable glutSettled;
GlutState glutState = GlutState::NotStarted;

bool onMainThread() { return gettid() == getpid(); }

void settle(GlutState state) {
    {
        std::lock_guard<std::mutex> lock(glutMutex);
        glutState = state;
    }
    glutSettled.notify_all();
}

[[noreturn]] void glutFailedOnMainThread() {
    char line[sizeof glutComplaint + 64];
    std::snprintf(line, sizeof line, "sparks: cannot start the frame clock: GLUT failed: %s\n",
                  *glutComplaint ? glutComplaint : "it cannot use the X display");
    std::fflush(stdout);
    posix::reportWithoutStdio(line, std::strlen(line));
    _exit(1);
}

// GLUT's message on one line, without its own "ERROR:" and padding.
void keepComplaint(const char* format, va_list args) {
    char text[sizeof glutComplaint];
    std::vsnprintf(text, sizeof text, format, args);
    const char* from = text;
    while (*from == ' ') ++from;
    if (std::strncmp(from, "ERROR:", 6) == 0) from += 6;
    std::size_t n = 0;
    bool space = true;
    for (; *from && n + 1 < sizeof glutComplaint; ++from) {
        const bool blank = *from == ' ' || *from == '\n' || *from == '\t';
        if (!(blank && space)) glutComplaint[n++] = blank ? ' ' : *from;
        space = blank;
    }
    while (n > 0 && glutComplaint[n - 1] == ' ') --n;
    glutComplaint[n] = '\0';
}

// GLUT's error handler. It must not return: GLUT would carry on with what
// failed. On the helper thread it parks for good (the process ends from the
// main thread, without running anything that GLUT might still hold).
[[noreturn]] void glutFailed() {
    if (onMainThread()) glutFailedOnMainThread();
    settle(GlutState::Failed);
    for (;;) pause();
}

void onGlutError(const char* format, va_list args) {
    keepComplaint(format, args);
    glutFailed();
}
void onGlutWarning(const char*, va_list) {}  // nothing for the user; what matters fails

void startGlut() {
    settle(GlutState::Starting);
    // Only the program's name: GLUT must take none of the saver's switches.
    int argc = 1;
    char* argv[] = {programName.data(), nullptr};
    glutInitErrorFunc(onGlutError);
    glutInitWarningFunc(onGlutWarning);
    glutInit(&argc, argv);
    settle(GlutState::Ready);
}

// The helper takes no stop signal: the main thread handles those. A fault on
// the helper (the GL library reading a reply from a server that has just died)
// must still reach the program's fault handler, which says the display was
// lost; blocked, it would kill the process by the default action instead.
void startGlutOnHelper() {
    sigset_t helperMask, previous;
    sigfillset(&helperMask);
    for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) sigdelset(&helperMask, fault);
    pthread_sigmask(SIG_SETMASK, &helperMask, &previous);
    {
        std::lock_guard<std::mutex> lock(glutMutex);
        glutState = GlutState::Starting;
    }
    glutStarter = std::thread(startGlut);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

// Waits until GLUT has started or failed; true when it failed.
bool waitForGlut() {
    std::unique_lock<std::mutex> lock(glutMutex);
    glutSettled.wait(lock, [] { return glutState != GlutState::Starting; });
    const bool failed = glutState == GlutState::Failed;
    lock.unlock();
    if (!failed && glutStarter.joinable()) glutStarter.join();
    return failed;
}

}  // namespace

// Whether GLUT can start on this display now; where it cannot for a reason
// that has nothing to do with the clock, the monotonic clock takes over.
bool glutCanStart() {
    if (clockDisplay && managerCheckIsStale(clockDisplay)) {
        posix::useFrameClock(nullptr);
        glutSkipped = true;
        return false;
    }
    return true;
}

void startFrameClockEarly() {
    if (!glxOnDisplay) return;
    std::call_once(glutStart, [] {
        if (glutCanStart()) startGlutOnHelper();
    });
}

// At the end, as at the first reading: a GLUT that failed on its helper,
// stopped there for good, may hold what the libraries' exit-time code waits
// for, so the failure is said and the program ends at once.
void finishFrameClockStart() {
    if (waitForGlut()) glutFailedOnMainThread();
}

void parkIfHelperThread() {
    if (!onMainThread()) glutFailed();
}

void setProgramName(const char* name) {
    if (name && *name) programName = name;
}

namespace {

// GLUT's elapsed time; its first reading starts GLUT, unless it started early.
std::int32_t glutElapsedTimeMs() {
    static bool started = false;
    if (!started) {
        started = true;
        std::call_once(glutStart, [] {  // unless already started early
            if (glutCanStart()) startGlut();
        });
        if (waitForGlut()) glutFailedOnMainThread();
        if (glutSkipped) return platform::elapsedTimeMs();  // the monotonic clock from now on
        installErrorHandlers();                             // in case GLUT installed its own
    }
    return glutGet(GLUT_ELAPSED_TIME);
}

}  // namespace

void prepareFrameClock(Display* display, bool glxAvailable) {
    clockDisplay = display;
    glxOnDisplay = glxAvailable;
    posix::useFrameClock(glxAvailable ? glutElapsedTimeMs : nullptr);
}

}  // namespace platform::x11
