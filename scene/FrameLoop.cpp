// The frame loop: draw a frame, let the window system handle what is pending,
// wait for the display's pace (scene/FramePacer), repeat. A frame measures the
// frame rate with a throttled counter, feeds the level-of-detail controller,
// sets the render state afresh, runs the particle pass and presents the
// result through the pacer.
#include <GL/gl.h>

#include <cstdint>
#include <limits>

#include "particles/Convert.h"
#include "platform/Clock.h"
#include "scene/FrameRate.h"
#include "scene/Mainform.h"

namespace sparks {
namespace {

constexpr double thetaStep = 0.1;

// later - earlier on the 32-bit millisecond clock, taken modulo 2^32 so that
// it stays right when the count passes 2^31 ms (24.8 days) and turns negative.
std::int32_t clockDifference(std::int32_t later, std::int32_t earlier) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(later) - static_cast<std::uint32_t>(earlier));
}

}  // namespace

// Returns once the end of the run was requested: by a handler inside one of
// the pumps (a key, a close, a stop signal, a lost display), or here, when
// the preview's host took its surface back.
void Mainform::mainloop() {
    const auto ended = [this] {
        if (previewMode && !previewHooks.isActive()) unload();
        return platform_.endRequested();
    };
    while (!ended()) {
        render();
        platform_.processPendingEvents();
        if (ended()) break;
        // Here rather than in render: a frame the resize handler draws does
        // not wait.
        pacer_.waitForSlot(drawDC);
    }
}

void Mainform::render() {
    if (platform_.endRequested()) return;
    const std::int32_t now = platform::elapsedTimeMs();
    // Frames drawn at the idle pace measure the pacer's wait, not the
    // machine: on the display's return the reading is the one from before
    // the idle spell, and the counter's window starts afresh, so that the
    // next reading holds only frames drawn since.
    if (const double before = pacer_.takeReadingBeforeIdle(); before >= 0) {
        fps = before;
        frameCount = 0;
        lastSecondTime = now;
    }
    if (frame_rate::counted(clockDifference(now, lastFrameTime))) {
        frameCount = narrowInt16(frameCount + 1);
        lastFrameTime = now;
        if (frame_rate::closesWindow(clockDifference(now, lastSecondTime))) {
            lastSecondTime = now;
            // Lowered once per closed window; held at the bottom of its range,
            // where the 26th quick move still ends the run.
            if (mouseMoveCount > std::numeric_limits<std::int16_t>::min()) --mouseMoveCount;
            fps = frameCount;
            frameCount = 0;
        }
    }
    if (fps != 0 && !pacer_.idle()) lod().updateLODLevels(fps);

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glShadeModel(GL_SMOOTH);
    if (depth) {
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_DEPTH_TEST);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    if (blend) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    } else {
        glDisable(GL_BLEND);
    }
    if (norm) glEnable(GL_NORMALIZE);
    else glDisable(GL_NORMALIZE);
    if (light) {
        glEnable(GL_LIGHTING);
        const GLfloat position[] = {10, 10, 10, 1};
        const GLfloat ambient[] = {0, 0, 0, 1};
        const GLfloat diffuse[] = {1, 1, 1, 1};
        const GLfloat specular[] = {1, 1, 1, 1};
        glLightfv(GL_LIGHT0, GL_POSITION, position);
        glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
        glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
        glLightfv(GL_LIGHT0, GL_SPECULAR, specular);
        glEnable(GL_LIGHT0);
    } else {
        glDisable(GL_LIGHT0);
        glDisable(GL_LIGHTING);
    }

    glPushMatrix();
    glRotated(theta, 0, 1, 0);
    if (rotate) {
        theta = theta + thetaStep;
        if (theta >= 360) theta = 0;
    }
    particlePass();
    glPopMatrix();

    pacer_.present(drawDC, particleCount(), {lastFrameTime, fps});
}

}  // namespace sparks
