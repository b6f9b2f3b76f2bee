/* Preloaded into the program under test (LD_PRELOAD) by bench/compare.py and
 * bench/wayland-fps.sh: counts the real buffer swaps (glXSwapBuffers, and
 * eglSwapBuffers where the program draws natively on Wayland) and notes when the first one after the window became
 * viewable happened, so that frame rates and start-up times are measured from
 * outside, the same way for any build. Writes to the file named by
 * SPARKS_SWAP_LOG, one line per event, times on CLOCK_MONOTONIC in ns:
 *   window <id>                the drawable of the first swap
 *   visible <ns>               the first swap onto a viewable window
 *   count <ns> <swaps>         every quarter second, and at the first swap
 * SPARKS_BENCH_EXTRA_US=N adds N microseconds of busy work to every frame,
 * before its swap: a known cost, to check that a comparison can see it.
 */
#define _GNU_SOURCE
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static int logFd = -2; /* -2: not opened yet, -1: no log */
static unsigned long long swaps;
static long long lastCount;
static int seenVisible;
static long long extraNs = -1;

static long long nowNs(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

static void note(const char* line) {
    if (logFd >= 0) {
        ssize_t ignored = write(logFd, line, strlen(line));
        (void)ignored;
    }
}

void glXSwapBuffers(Display* display, GLXDrawable drawable) {
    typedef void (*Real)(Display*, GLXDrawable);
    static Real real;
    if (!real) real = (Real)dlsym(RTLD_NEXT, "glXSwapBuffers");
    char line[96];
    if (logFd == -2) {
        const char* path = getenv("SPARKS_SWAP_LOG");
        logFd = path && *path ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
        snprintf(line, sizeof line, "window %lu\n", (unsigned long)drawable);
        note(line);
    }
    /* Until the window is seen viewable, one round trip per swap: asked before
     * the swap, so the swap noted is one whose frame reaches the screen. */
    int visibleNow = 0;
    if (!seenVisible) {
        XWindowAttributes a;
        visibleNow = XGetWindowAttributes(display, drawable, &a) && a.map_state == IsViewable;
    }
    if (extraNs < 0) {
        const char* extra = getenv("SPARKS_BENCH_EXTRA_US");
        extraNs = extra ? atoll(extra) * 1000LL : 0;
    }
    if (extraNs > 0)
        for (const long long until = nowNs() + extraNs; nowNs() < until;) {}
    if (real) real(display, drawable);
    ++swaps;
    const long long now = nowNs();
    if (visibleNow) {
        seenVisible = 1;
        snprintf(line, sizeof line, "visible %lld\n", now);
        note(line);
    }
    if (swaps == 1 || now - lastCount >= 250000000LL) {
        lastCount = now;
        snprintf(line, sizeof line, "count %lld %llu\n", now, swaps);
        note(line);
    }
}

/* Native Wayland: every frame handed over asks for a frame callback and is
 * handed over only once the one before was answered, so these count the
 * callbacks answered as well. */
typedef unsigned int EglBoolean;
EglBoolean eglSwapBuffers(void* display, void* surface) {
    typedef EglBoolean (*Real)(void*, void*);
    static Real real;
    if (!real) real = (Real)dlsym(RTLD_NEXT, "eglSwapBuffers");
    if (logFd == -2) {
        const char* path = getenv("SPARKS_SWAP_LOG");
        logFd = path && *path ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
    }
    const EglBoolean result = real ? real(display, surface) : 0;
    ++swaps;
    const long long now = nowNs();
    if (swaps == 1 || now - lastCount >= 250000000LL) {
        char line[96];
        lastCount = now;
        snprintf(line, sizeof line, "count %lld %llu\n", now, swaps);
        note(line);
    }
    return result;
}
