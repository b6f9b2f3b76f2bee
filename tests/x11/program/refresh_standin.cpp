// Loaded into the program under test with LD_PRELOAD: a display with a
// refresh, on Xvfb, where swaps never wait. The program proper is a module
// its front loads, and LD_PRELOAD still comes first for it.
//   SPARKS_TEST_REFRESH         the refresh in Hz (decimals allowed): each
//                               glXSwapBuffers returns at the next boundary of
//                               1/REFRESH s of CLOCK_MONOTONIC; 0: swaps never wait
//   SPARKS_TEST_REFRESH_REPORT  how the display tells that refresh: randr (the
//                               modes' timings, the default), oml
//                               (GLX_OML_sync_control) or none (only the swaps
//                               tell it); nothing is reported at REFRESH 0
//   SPARKS_TEST_DPMS_OFF        a file: while it exists the monitor's DPMS level
//                               is Off (the server seems to have DPMS)
//   SPARKS_TEST_CHEAP_DRAWING   set: the particles' drawing calls (glBegin,
//                               glEnd, glVertex3d, glColor4d, glPointSize) do
//                               nothing, as on a GPU for which they cost next
//                               to nothing; glClear and the swaps stay real
//   SPARKS_TEST_COUNTS          a file that gets, rewritten as they change,
//                               "swaps clears blocked_us interval awake": buffer
//                               swaps (frames shown), glClear calls (frames
//                               drawn), time spent waiting inside swaps, the
//                               last swap interval asked for (-1: none), and
//                               calls that keep a display awake
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/dpms.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

template <typename F>
F next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

std::int64_t nowNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

double refreshHz() {
    static const double hz = [] {
        const char* text = std::getenv("SPARKS_TEST_REFRESH");
        return text ? std::strtod(text, nullptr) : 0.0;
    }();
    return hz;
}

std::int64_t periodNs() { return refreshHz() > 0 ? std::llround(1e9 / refreshHz()) : 0; }

bool reports(const char* how) {
    if (refreshHz() <= 0) return false;
    const char* text = std::getenv("SPARKS_TEST_REFRESH_REPORT");
    return std::strcmp(text ? text : "randr", how) == 0;
}

struct Counts {
    unsigned long long swaps = 0, clears = 0, awake = 0;
    long long blockedUs = 0;
    int interval = -1;
    std::int64_t writtenNs = 0;
};
Counts counts;

// Rewritten at most every 20 ms: the tests read stretches of seconds.
void writeCounts(bool now = false) {
    static int fd = -2;
    if (fd == -2) {
        const char* path = std::getenv("SPARKS_TEST_COUNTS");
        fd = path ? open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644) : -1;
    }
    const std::int64_t t = nowNs();
    if (fd < 0 || (!now && t - counts.writtenNs < 20000000)) return;
    counts.writtenNs = t;
    char line[160];
    const int length = std::snprintf(line, sizeof line, "%20llu %20llu %20lld %4d %10llu\n", counts.swaps,
                                     counts.clears, counts.blockedUs, counts.interval, counts.awake);
    if (length > 0) (void)!pwrite(fd, line, static_cast<std::size_t>(length), 0);
}

void fakeSwapIntervalExt(Display*, GLXDrawable, int interval) {
    counts.interval = interval;
    writeCounts(true);
}

Bool fakeSyncValues(Display*, GLXDrawable, std::int64_t* ust, std::int64_t* msc, std::int64_t* sbc) {
    *msc = nowNs() / periodNs();
    *ust = *msc * periodNs() / 1000;
    *sbc = static_cast<std::int64_t>(counts.swaps);
    return True;
}

Bool fakeMscRate(Display*, GLXDrawable, std::int32_t* numerator, std::int32_t* denominator) {
    *numerator = static_cast<std::int32_t>(std::llround(refreshHz() * 1000));
    *denominator = 1000;
    return True;
}

void noteAwake() {
    ++counts.awake;
    writeCounts(true);
}

bool dpmsStandIn() { return std::getenv("SPARKS_TEST_DPMS_OFF") != nullptr; }

bool cheapDrawing() {
    static const bool cheap = std::getenv("SPARKS_TEST_CHEAP_DRAWING") != nullptr;
    return cheap;
}

}  // namespace

extern "C" {

void glXSwapBuffers(Display* d, GLXDrawable drawable) {
    static auto real = next<void (*)(Display*, GLXDrawable)>("glXSwapBuffers");
    // Shown at the first refresh after the call, as a display takes a frame
    // handed over before its refresh; the copy to the server is its own work.
    const std::int64_t called = nowNs();
    real(d, drawable);
    if (const std::int64_t period = periodNs()) {
        const std::int64_t start = nowNs();
        const std::int64_t boundary = (called / period + 1) * period;
        const timespec at{static_cast<time_t>(boundary / 1000000000), static_cast<long>(boundary % 1000000000)};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {}
        counts.blockedUs += (nowNs() - start) / 1000;
    }
    ++counts.swaps;
    writeCounts();
}

void glClear(GLbitfield mask) {
    static auto real = next<void (*)(GLbitfield)>("glClear");
    real(mask);
    ++counts.clears;
    writeCounts();
}

// The particles' drawing, made free where asked.
void glBegin(GLenum mode) {
    static auto real = next<void (*)(GLenum)>("glBegin");
    if (!cheapDrawing()) real(mode);
}

void glEnd() {
    static auto real = next<void (*)()>("glEnd");
    if (!cheapDrawing()) real();
}

void glVertex3d(GLdouble x, GLdouble y, GLdouble z) {
    static auto real = next<void (*)(GLdouble, GLdouble, GLdouble)>("glVertex3d");
    if (!cheapDrawing()) real(x, y, z);
}

void glColor4d(GLdouble r, GLdouble g, GLdouble b, GLdouble a) {
    static auto real = next<void (*)(GLdouble, GLdouble, GLdouble, GLdouble)>("glColor4d");
    if (!cheapDrawing()) real(r, g, b, a);
}

void glPointSize(GLfloat size) {
    static auto real = next<void (*)(GLfloat)>("glPointSize");
    if (!cheapDrawing()) real(size);
}

// The extensions the stand-in brings are added to what the driver offers.
const char* glXQueryExtensionsString(Display* d, int screen) {
    static auto real = next<const char* (*)(Display*, int)>("glXQueryExtensionsString");
    static std::string text;
    text = real(d, screen);
    if (text.find("GLX_EXT_swap_control ") == std::string::npos) text += " GLX_EXT_swap_control";
    if (reports("oml")) text += " GLX_OML_sync_control";
    text += " ";
    return text.c_str();
}

__GLXextFuncPtr glXGetProcAddress(const GLubyte* name) {
    static auto real = next<__GLXextFuncPtr (*)(const GLubyte*)>("glXGetProcAddress");
    const char* n = reinterpret_cast<const char*>(name);
    if (std::strcmp(n, "glXSwapIntervalEXT") == 0) return reinterpret_cast<__GLXextFuncPtr>(fakeSwapIntervalExt);
    if (reports("oml") && std::strcmp(n, "glXGetSyncValuesOML") == 0)
        return reinterpret_cast<__GLXextFuncPtr>(fakeSyncValues);
    if (reports("oml") && std::strcmp(n, "glXGetMscRateOML") == 0)
        return reinterpret_cast<__GLXextFuncPtr>(fakeMscRate);
    return real(name);
}

__GLXextFuncPtr glXGetProcAddressARB(const GLubyte* name) { return glXGetProcAddress(name); }

// Every mode gets timings of the refresh: 1000 by 1000 dots at REFRESH million dots a second.
XRRScreenResources* XRRGetScreenResourcesCurrent(Display* d, Window w) {
    static auto real = next<XRRScreenResources* (*)(Display*, Window)>("XRRGetScreenResourcesCurrent");
    XRRScreenResources* res = real(d, w);
    if (res && reports("randr"))
        for (int i = 0; i < res->nmode; ++i) {
            res->modes[i].hTotal = 1000;
            res->modes[i].vTotal = 1000;
            res->modes[i].dotClock = static_cast<unsigned long>(std::llround(refreshHz() * 1e6));
            res->modes[i].modeFlags = 0;
        }
    return res;
}

short XRRConfigCurrentRate(XRRScreenConfiguration* config) {
    static auto real = next<short (*)(XRRScreenConfiguration*)>("XRRConfigCurrentRate");
    return reports("randr") ? static_cast<short>(std::lround(refreshHz())) : real(config);
}

Bool DPMSQueryExtension(Display* d, int* eventBase, int* errorBase) {
    static auto real = next<Bool (*)(Display*, int*, int*)>("DPMSQueryExtension");
    if (!dpmsStandIn()) return real(d, eventBase, errorBase);
    *eventBase = *errorBase = 0;
    return True;
}

Bool DPMSCapable(Display* d) {
    static auto real = next<Bool (*)(Display*)>("DPMSCapable");
    return dpmsStandIn() ? True : real(d);
}

Status DPMSInfo(Display* d, CARD16* level, BOOL* enabled) {
    static auto real = next<Status (*)(Display*, CARD16*, BOOL*)>("DPMSInfo");
    if (!dpmsStandIn()) return real(d, level, enabled);
    *level = access(std::getenv("SPARKS_TEST_DPMS_OFF"), F_OK) == 0 ? DPMSModeOff : DPMSModeOn;
    *enabled = True;
    return 1;
}

// What would keep the display awake: counted, then done.
int XResetScreenSaver(Display* d) {
    static auto real = next<int (*)(Display*)>("XResetScreenSaver");
    noteAwake();
    return real(d);
}

int XForceScreenSaver(Display* d, int mode) {
    static auto real = next<int (*)(Display*, int)>("XForceScreenSaver");
    noteAwake();
    return real(d, mode);
}

int XSetScreenSaver(Display* d, int timeout, int interval, int blanking, int exposures) {
    static auto real = next<int (*)(Display*, int, int, int, int)>("XSetScreenSaver");
    noteAwake();
    return real(d, timeout, interval, blanking, exposures);
}

Status DPMSSetTimeouts(Display* d, CARD16 standby, CARD16 suspend, CARD16 off) {
    static auto real = next<Status (*)(Display*, CARD16, CARD16, CARD16)>("DPMSSetTimeouts");
    noteAwake();
    return real(d, standby, suspend, off);
}

Status DPMSDisable(Display* d) {
    static auto real = next<Status (*)(Display*)>("DPMSDisable");
    noteAwake();
    return real(d);
}

Status DPMSForceLevel(Display* d, CARD16 level) {
    static auto real = next<Status (*)(Display*, CARD16)>("DPMSForceLevel");
    noteAwake();
    return real(d, level);
}

}  // extern "C"
