// Loaded into the program under test with LD_PRELOAD, to make its start-up
// slow or its display die at a chosen moment, as a loaded machine or a
// crashing server would:
//   SPARKS_TEST_HOLD_MS       hold the first XMoveResizeWindow this long
//   SPARKS_TEST_HOLD_MARK     a file created when that hold begins
//   SPARKS_TEST_KILL_AT       name of a GLX call (glXQueryExtension, glXGetConfig,
//                             glXCreateContext, glXMakeCurrent): its first call
//                             kills the X server first ...
//                             or glutInit (on the frame clock's helper thread):
//                             once the main thread waits for GLUT (so that it
//                             cannot be the one to find the server gone),
//                             kills the server, then faults there as the GL
//                             library does on a reply that never came ...
//   SPARKS_TEST_SERVER_PID    ... the server with this process id
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

long envNumber(const char* name) {
    const char* text = std::getenv(name);
    return text ? std::strtol(text, nullptr, 10) : 0;
}

void sleepMs(long ms) {
    timespec left{ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {}
}

template <typename F>
F next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// The server's state letter from /proc, or 0 once it is gone.
char processState(long pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
    FILE* f = std::fopen(path, "r");
    if (!f) return 0;
    char line[512] = {};
    const bool read = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    const char* close = read ? std::strrchr(line, ')') : nullptr;
    return close && close[1] == ' ' ? close[2] : 0;
}

// Kills the server on the first call of `call`, if that is the chosen one,
// and returns once it has died (its connections are closed then).
void killServerAt(const char* call) {
    static std::atomic<bool> done{false};
    const char* chosen = std::getenv("SPARKS_TEST_KILL_AT");
    if (!chosen || std::strcmp(chosen, call) != 0 || done.exchange(true)) return;
    const long pid = envNumber("SPARKS_TEST_SERVER_PID");
    if (pid <= 0 || kill(static_cast<pid_t>(pid), SIGKILL) != 0) return;
    for (int i = 0; i < 1000; ++i) {
        const char state = processState(pid);
        if (state == 0 || state == 'Z' || state == 'X') return;
        sleepMs(5);
    }
}

bool faultInGlutInit() {
    const char* chosen = std::getenv("SPARKS_TEST_KILL_AT");
    return chosen && std::strcmp(chosen, "glutInit") == 0;
}

// Whether the main thread sleeps on a lock or a condition: the first number
// of its /proc syscall line is the call it is blocked in.
bool mainThreadWaits() {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/syscall", static_cast<int>(getpid()));
    FILE* f = std::fopen(path, "r");
    if (!f) return false;
    long call = -1;
    const bool read = std::fscanf(f, "%ld", &call) == 1;
    std::fclose(f);
    return read && call == SYS_futex;
}

}  // namespace

extern "C" {

int XMoveResizeWindow(Display* display, Window w, int x, int y, unsigned width, unsigned height) {
    static std::atomic<bool> held{false};
    const long ms = envNumber("SPARKS_TEST_HOLD_MS");
    if (ms > 0 && !held.exchange(true)) {
        if (const char* mark = std::getenv("SPARKS_TEST_HOLD_MARK")) {
            const int fd = open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (fd >= 0) close(fd);
        }
        sleepMs(ms);
    }
    using Fn = int (*)(Display*, Window, int, int, unsigned, unsigned);
    return next<Fn>("XMoveResizeWindow")(display, w, x, y, width, height);
}

Bool glXQueryExtension(Display* display, int* errorBase, int* eventBase) {
    killServerAt("glXQueryExtension");
    using Fn = Bool (*)(Display*, int*, int*);
    return next<Fn>("glXQueryExtension")(display, errorBase, eventBase);
}

int glXGetConfig(Display* display, XVisualInfo* visual, int attribute, int* value) {
    killServerAt("glXGetConfig");
    using Fn = int (*)(Display*, XVisualInfo*, int, int*);
    return next<Fn>("glXGetConfig")(display, visual, attribute, value);
}

GLXContext glXCreateContext(Display* display, XVisualInfo* visual, GLXContext share, Bool direct) {
    killServerAt("glXCreateContext");
    using Fn = GLXContext (*)(Display*, XVisualInfo*, GLXContext, Bool);
    return next<Fn>("glXCreateContext")(display, visual, share, direct);
}

Bool glXMakeCurrent(Display* display, GLXDrawable drawable, GLXContext context) {
    killServerAt("glXMakeCurrent");
    using Fn = Bool (*)(Display*, GLXDrawable, GLXContext);
    return next<Fn>("glXMakeCurrent")(display, drawable, context);
}

void glutInit(int* argc, char** argv) {
    if (faultInGlutInit()) {
        for (int i = 0; i < 1000 && !mainThreadWaits(); ++i) sleepMs(5);
        killServerAt("glutInit");
        // The read of a reply that is not there: a synchronous SIGSEGV.
        // Read through a volatile pointer, so the compiler keeps the load.
        volatile int* volatile nothing = nullptr;
        [[maybe_unused]] const int value = *nothing;
    }
    using Fn = void (*)(int*, char**);
    next<Fn>("glutInit")(argc, argv);
}

}  // extern "C"
