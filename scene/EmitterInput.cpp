// The emitter's random walk on every TimerMove tick, and the input that ends
// the full-screen saver: a key that produces a character, a released mouse
// button, or a quick burst of mouse movement.
#include "particles/Random.h"
#include "scene/Mainform.h"

namespace sparks {
namespace {

constexpr double stepSpan = 0.1;
constexpr std::int16_t moveLimit = 25;

double clampTo(double v, double bound) {
    if (v < -bound) v = -bound;
    if (v > bound) v = bound;
    return v;
}

}  // namespace

void Mainform::TimerMove_Timer() {
    if (autoMove && (screensavermode || previewMode)) {
        ox = mx;
        oy = my;
        mx = mx + (static_cast<double>(rnd()) * stepSpan - stepSpan / 2);
        my = my + (static_cast<double>(rnd()) * stepSpan - stepSpan / 2);
        // The whole position is scaled, so in preview (zoom 0.5) the emitter
        // is pulled back towards the centre on every tick.
        mx = mx * zoom;
        my = my * zoom;
        mx = clampTo(mx, zoom);
        my = clampTo(my, zoom);
    }
    if (previewMode) previewHooks.checkAlive(*this);
    platform_.processPendingEvents();
}

void Mainform::onKeyPress(int) {
    if (screensavermode) unload();
}

void Mainform::onKeyDown(int) {}
void Mainform::onKeyUp(int) {}

void Mainform::onMouseMove() {
    if (!screensavermode) return;
    if (mouseMoveCount == moveLimit) unload();
    ++mouseMoveCount;
}

void Mainform::onMouseUp() {
    if (screensavermode) unload();
}

}  // namespace sparks
