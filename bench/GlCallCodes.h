/* The opcodes of a recorded GL call stream (gl_call_recorder.c writes it,
 * frame_replay.cpp plays it back), each with its count of double arguments. */
#ifndef SPARKS_BENCH_GL_CALL_CODES_H
#define SPARKS_BENCH_GL_CALL_CODES_H

enum {
    opSwap,       /* 0 args: ends a frame */
    opClear,      /* mask */
    opShadeModel, /* mode */
    opDepthFunc,  /* func */
    opEnable,     /* cap */
    opDisable,    /* cap */
    opBlendFunc,  /* sfactor, dfactor */
    opLightfv,    /* light, pname, v[4] */
    opPushMatrix,
    opPopMatrix,
    opRotated, /* angle, x, y, z */
    opBegin,   /* mode */
    opEnd,
    opColor4d,   /* r, g, b, a */
    opVertex3d,  /* x, y, z */
    opPointSize, /* size */
    opCount
};

static const int glCallArgCounts[opCount] = {0, 1, 1, 1, 1, 1, 2, 6, 0, 0, 4, 1, 0, 4, 3, 1};

#endif
