/* Plays one recorded frame's GL calls (the format of GlCallCodes.h): C and
 * C++ alike, so that frame_replay and the recorder's in-place replay issue
 * exactly the same calls. Returns the offset just after the frame's swap
 * record; the swap itself is the caller's. */
#ifndef SPARKS_BENCH_GL_CALL_PLAYER_H
#define SPARKS_BENCH_GL_CALL_PLAYER_H

#include <GL/gl.h>
#include <stddef.h>
#include <string.h>

#include "bench/GlCallCodes.h"

/* The casts must read as C too. */
#ifdef __cplusplus
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
#endif

static inline size_t playGlFrame(const unsigned char* bytes, size_t at) {
    double a[6];
    for (;;) {
        const unsigned op = bytes[at];
        const size_t n = (size_t)glCallArgCounts[op];
        memcpy(a, bytes + at + 1, sizeof(double) * n);
        at += 1 + sizeof(double) * n;
        switch (op) {
        case opSwap: return at;
        case opClear: glClear((GLbitfield)a[0]); break;
        case opShadeModel: glShadeModel((GLenum)a[0]); break;
        case opDepthFunc: glDepthFunc((GLenum)a[0]); break;
        case opEnable: glEnable((GLenum)a[0]); break;
        case opDisable: glDisable((GLenum)a[0]); break;
        case opBlendFunc: glBlendFunc((GLenum)a[0], (GLenum)a[1]); break;
        case opLightfv: {
            const GLfloat v[4] = {(GLfloat)a[2], (GLfloat)a[3], (GLfloat)a[4], (GLfloat)a[5]};
            glLightfv((GLenum)a[0], (GLenum)a[1], v);
            break;
        }
        case opPushMatrix: glPushMatrix(); break;
        case opPopMatrix: glPopMatrix(); break;
        case opRotated: glRotated(a[0], a[1], a[2], a[3]); break;
        case opBegin: glBegin((GLenum)a[0]); break;
        case opEnd: glEnd(); break;
        case opColor4d: glColor4d(a[0], a[1], a[2], a[3]); break;
        case opVertex3d: glVertex3d(a[0], a[1], a[2]); break;
        case opPointSize: glPointSize((GLfloat)a[0]); break;
        default: break;
        }
    }
}

#ifdef __cplusplus
#pragma GCC diagnostic pop
#endif

#endif
