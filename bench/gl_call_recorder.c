/* Preloaded into the program under test (LD_PRELOAD) by bench/compare.py:
 * passes every GL call the frame loop makes through to the real library and,
 * for a stretch of frames late in the run, also writes them to a file, which
 * frame_replay then plays back alone. Settings from the environment:
 *   SPARKS_GL_RECORD         the file to write (nothing is recorded without it)
 *   SPARKS_GL_RECORD_AT_MS   when to start, after the first swap (20000)
 *   SPARKS_GL_RECORD_FRAMES  how many whole frames to keep (100)
 * The file holds records of one opcode byte and its arguments as doubles
 * (every argument of these calls is exact as a double); a swap ends a frame.
 * Beside it, RECORDING.real lists the program's own frame times: "before
 * <ms> <points> <cpu ms>" for the frames just before the recorded ones,
 * "recorded ..." for the recorded ones (ms from swap to swap, and the CPU time
 * all the process's threads spent in that time, which a busy machine disturbs
 * less than the wall-clock time). Calls are kept in
 * memory mapped up front (not from the heap, whose behaviour is being
 * measured) and written out after the last frame, so recording costs only a
 * copy of a few bytes a call.
 *
 * With SPARKS_GL_INTERLEAVE=FILE instead, the real frames and their replays
 * alternate in the running program: from SPARKS_GL_RECORD_AT_MS on, one frame
 * in SPARKS_GL_INTERLEAVE_EVERY (4) is recorded and, right after its swap,
 * played again on the same context and window and swapped ("replay", timed
 * from its first call to the end of its swap); the frame after it runs as
 * usual ("real", timed from the end of that replay to the end of its own
 * swap, so it holds everything the program does in a frame). Neighbouring
 * frames draw nearly the same particles, and the two times are taken
 * milliseconds apart, so the machine's other load falls on both alike. After
 * SPARKS_GL_INTERLEAVE_PAIRS (300) pairs it writes one line a pair,
 * "pair <real ms> <points> <replay ms> <points> <real cpu ms> <replay cpu ms>",
 * then "done".
 */
#define _GNU_SOURCE
#include <GL/gl.h>
#include <GL/glx.h>
#include <dlfcn.h>
#include <sys/mman.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "bench/GlCallCodes.h"
#include "bench/GlCallPlayer.h"

#define RING 400

#define BUFFER_BYTES (128L << 20)

static FILE* out;
static unsigned char* buffer;
static size_t used;
static char realPath[4096];
static double ringMs[RING];
static double ringCpu[RING];
static int ringPoints[RING];
static long ringCount;
static int pointsThisFrame;
static long long lastSwapNs, lastCpuNs;
static int state; /* 0: not set up, 1: waiting, 2: recording, 3: done or off, 4: interleaving, not recording */
static long long startAt, firstSwap;
static long framesLeft;

static FILE* pairsOut;
static long pairsLeft, every, cycle;
static double* pairs; /* six numbers a pair */
static long pairCount;
static double replayMs, replayCpu;
static int replayPoints;

static long long clockNs(clockid_t clock) {
    struct timespec t;
    clock_gettime(clock, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

static long long nowNs(void) { return clockNs(CLOCK_MONOTONIC); }

static void writeRealFrames(const char* kind) {
    FILE* f = fopen(realPath, "a");
    if (!f) return;
    const long n = ringCount < RING ? ringCount : RING;
    for (long i = ringCount - n; i < ringCount; ++i)
        fprintf(f, "%s %.4f %d %.4f\n", kind, ringMs[i % RING], ringPoints[i % RING], ringCpu[i % RING]);
    fclose(f);
    ringCount = 0;
}

static void put(unsigned char op, int n, const double* args) {
    if (state != 2) return;
    const size_t size = 1 + sizeof(double) * (size_t)n;
    if (used + size > BUFFER_BYTES) return; /* from here on nothing is kept; frame_replay plays only whole frames */
    buffer[used] = op;
    memcpy(buffer + used + 1, args, size - 1);
    used += size;
}

/* The library's own function of the same name, looked up once. */
#define REAL(name)                        \
    static __typeof__(&name) real_##name; \
    if (!real_##name) real_##name = (__typeof__(&name))dlsym(RTLD_NEXT, #name)

static void interleavedSwap(Display* d, GLXDrawable w, void (*realSwap)(Display*, GLXDrawable));

/* At the first swap: recording (or interleaving) starts SPARKS_GL_RECORD_AT_MS from now. */
static void startWaiting(void) {
    const char* at = getenv("SPARKS_GL_RECORD_AT_MS");
    firstSwap = nowNs();
    startAt = (at ? atoll(at) : 20000) * 1000000LL;
}

/* Memory taken up front and touched at once, not from the heap being measured. */
static void* mapMemory(size_t bytes) {
    return mmap(NULL, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
}

void glXSwapBuffers(Display* d, GLXDrawable w) {
    REAL(glXSwapBuffers);
    if (state == 0 && getenv("SPARKS_GL_INTERLEAVE")) {
        const char* n = getenv("SPARKS_GL_INTERLEAVE_PAIRS");
        const char* k = getenv("SPARKS_GL_INTERLEAVE_EVERY");
        startWaiting();
        pairsLeft = n ? atol(n) : 300;
        every = k && atol(k) >= 2 ? atol(k) : 4;
        pairsOut = fopen(getenv("SPARKS_GL_INTERLEAVE"), "w");
        buffer = mapMemory(BUFFER_BYTES);
        pairs = mapMemory(sizeof(double) * 6 * (size_t)(pairsLeft > 0 ? pairsLeft : 1));
        state = pairsOut && buffer != MAP_FAILED && pairs != MAP_FAILED && pairsLeft > 0 ? 4 : 3;
        cycle = -1;
    }
    if (state == 4 || (state == 2 && pairsOut)) {
        interleavedSwap(d, w, real_glXSwapBuffers);
        return;
    }
    if (state == 0) {
        const char* path = getenv("SPARKS_GL_RECORD");
        const char* frames = getenv("SPARKS_GL_RECORD_FRAMES");
        startWaiting();
        framesLeft = frames ? atol(frames) : 100;
        out = path && *path ? fopen(path, "wb") : NULL;
        if (out) {
            snprintf(realPath, sizeof realPath, "%s.real", path);
            buffer = mapMemory(BUFFER_BYTES);
            if (buffer == MAP_FAILED) {
                fclose(out);
                out = NULL;
            }
        }
        state = out ? 1 : 3;
    }
    const int recordingFrame = state == 2;
    if (state == 2) {
        put(opSwap, 0, NULL);
        if (--framesLeft <= 0) state = 3; /* written out below, after this frame's time is taken */
    }
    real_glXSwapBuffers(d, w);
    const long long now = nowNs();
    const long long cpu = clockNs(CLOCK_PROCESS_CPUTIME_ID);
    if ((state == 1 || recordingFrame) && lastSwapNs) {
        ringMs[ringCount % RING] = (double)(now - lastSwapNs) / 1e6;
        ringCpu[ringCount % RING] = (double)(cpu - lastCpuNs) / 1e6;
        ringPoints[ringCount % RING] = pointsThisFrame;
        ++ringCount;
    }
    if (state == 1 && now - firstSwap >= startAt) {
        writeRealFrames("before");
        state = 2; /* from the next frame on */
    } else if (recordingFrame && state == 3) {
        writeRealFrames("recorded");
        fwrite(buffer, 1, used, out);
        fclose(out);
        out = NULL;
        munmap(buffer, BUFFER_BYTES);
    }
    lastSwapNs = now;
    lastCpuNs = cpu;
    pointsThisFrame = 0;
}

void glClear(GLbitfield mask) {
    REAL(glClear);
    const double a[] = {mask};
    put(opClear, 1, a);
    real_glClear(mask);
}

void glShadeModel(GLenum mode) {
    REAL(glShadeModel);
    const double a[] = {mode};
    put(opShadeModel, 1, a);
    real_glShadeModel(mode);
}

void glDepthFunc(GLenum f) {
    REAL(glDepthFunc);
    const double a[] = {f};
    put(opDepthFunc, 1, a);
    real_glDepthFunc(f);
}

void glEnable(GLenum cap) {
    REAL(glEnable);
    const double a[] = {cap};
    put(opEnable, 1, a);
    real_glEnable(cap);
}

void glDisable(GLenum cap) {
    REAL(glDisable);
    const double a[] = {cap};
    put(opDisable, 1, a);
    real_glDisable(cap);
}

void glBlendFunc(GLenum s, GLenum t) {
    REAL(glBlendFunc);
    const double a[] = {s, t};
    put(opBlendFunc, 2, a);
    real_glBlendFunc(s, t);
}

void glLightfv(GLenum light, GLenum name, const GLfloat* v) {
    REAL(glLightfv);
    const double a[] = {light, name, v[0], v[1], v[2], v[3]};
    put(opLightfv, 6, a);
    real_glLightfv(light, name, v);
}

void glPushMatrix(void) {
    REAL(glPushMatrix);
    put(opPushMatrix, 0, NULL);
    real_glPushMatrix();
}

void glPopMatrix(void) {
    REAL(glPopMatrix);
    put(opPopMatrix, 0, NULL);
    real_glPopMatrix();
}

void glRotated(GLdouble angle, GLdouble x, GLdouble y, GLdouble z) {
    REAL(glRotated);
    const double a[] = {angle, x, y, z};
    put(opRotated, 4, a);
    real_glRotated(angle, x, y, z);
}

void glBegin(GLenum mode) {
    REAL(glBegin);
    const double a[] = {mode};
    if (mode == GL_POINTS) ++pointsThisFrame;
    put(opBegin, 1, a);
    real_glBegin(mode);
}

void glEnd(void) {
    REAL(glEnd);
    put(opEnd, 0, NULL);
    real_glEnd();
}

void glColor4d(GLdouble r, GLdouble g, GLdouble b, GLdouble alpha) {
    REAL(glColor4d);
    const double a[] = {r, g, b, alpha};
    put(opColor4d, 4, a);
    real_glColor4d(r, g, b, alpha);
}

void glVertex3d(GLdouble x, GLdouble y, GLdouble z) {
    REAL(glVertex3d);
    const double a[] = {x, y, z};
    put(opVertex3d, 3, a);
    real_glVertex3d(x, y, z);
}

void glPointSize(GLfloat size) {
    REAL(glPointSize);
    const double a[] = {size};
    put(opPointSize, 1, a);
    real_glPointSize(size);
}

/* One swap of the interleaved mode (see the top of this file). */
static void interleavedSwap(Display* d, GLXDrawable w, void (*realSwap)(Display*, GLXDrawable)) {
    if (cycle < 0) { /* waiting for the start */
        realSwap(d, w);
        if (nowNs() - firstSwap >= startAt) {
            cycle = 0;
            state = 2; /* the next frame is recorded */
        }
        pointsThisFrame = 0;
        return;
    }
    if (cycle == 0) { /* a recorded frame: show it, then play it again, timed */
        put(opSwap, 0, NULL);
        realSwap(d, w);
        state = 4;
        pointsThisFrame = 0;
        const long long t0 = nowNs(), c0 = clockNs(CLOCK_PROCESS_CPUTIME_ID);
        playGlFrame(buffer, 0);
        realSwap(d, w);
        replayPoints = pointsThisFrame; /* counted as they were played */
        lastSwapNs = nowNs();
        lastCpuNs = clockNs(CLOCK_PROCESS_CPUTIME_ID);
        replayMs = (double)(lastSwapNs - t0) / 1e6;
        replayCpu = (double)(lastCpuNs - c0) / 1e6;
        used = 0;
    } else if (cycle == 1) { /* the frame after it, as the program draws it */
        realSwap(d, w);
        const long long now = nowNs(), cpu = clockNs(CLOCK_PROCESS_CPUTIME_ID);
        double* p = pairs + 6 * pairCount++;
        p[0] = (double)(now - lastSwapNs) / 1e6;
        p[1] = pointsThisFrame;
        p[2] = replayMs;
        p[3] = replayPoints;
        p[4] = (double)(cpu - lastCpuNs) / 1e6;
        p[5] = replayCpu;
        if (--pairsLeft == 0) {
            for (long i = 0; i < pairCount; ++i)
                fprintf(pairsOut, "pair %.4f %d %.4f %d %.4f %.4f\n", pairs[6 * i], (int)pairs[6 * i + 1],
                        pairs[6 * i + 2], (int)pairs[6 * i + 3], pairs[6 * i + 4], pairs[6 * i + 5]);
            fprintf(pairsOut, "done\n");
            fclose(pairsOut);
            pairsOut = NULL;
            state = 3;
            pointsThisFrame = 0;
            return;
        }
    } else {
        realSwap(d, w);
    }
    cycle = (cycle + 1) % every;
    if (cycle == 0) state = 2;
    pointsThisFrame = 0;
}
