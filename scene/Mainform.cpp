/*
 * Brings the scene's window from nothing to a running frame loop. load creates the window, its
 * child surface and the timer, then sets the starting state and fetches the device context that
 * setup2 later gives to initGL, so load has to come first. setup2 then picks the window's look by
 * mode, creates the GL context, sets the projection and seeds the particle rules before it enters
 * mainloop. The controller, forces, genome and particles are built on first use, and later calls
 * return the same objects.
 */
#include "scene/Mainform.h"

#include <GL/gl.h>

#include "particles/Convert.h"
#include "particles/Random.h"
#include "scene/InitGL.h"

namespace sparks {
namespace {

// The window's design size, in twips.
constexpr double designWidthTwips = 4680;
constexpr double designHeightTwips = 3195;
constexpr int timerIntervalMs = 500;

}  // namespace

// make_unique zeroes the pointer table, and particleAt reads a null entry as a slot not yet used.
Mainform::Mainform(platform::Platform& platform)
    : platform_(platform), pacer_(platform), particles(std::make_unique<std::array<Particle*, poolSize>>()) {}

std::vector<force*>& Mainform::globalForces() {
    if (!globalForces_) globalForces_.emplace();
    return *globalForces_;
}

force& Mainform::gravityForce() {
    if (!gravityForce_) gravityForce_.emplace();
    return *gravityForce_;
}

LOD& Mainform::lod() {
    // The callback reads hWnd_ when a status arrives, not when the controller is built.
    if (!lod_) lod_.emplace([this](const std::string& status) { platform_.setTitle(hWnd_, status); });
    return *lod_;
}

Genome& Mainform::genome() {
    if (!genome_) genome_.emplace();
    return *genome_;
}

Particle& Mainform::particleAt(int slot) {
    // Slot 101 gives index 100, the first particle of the second block. Nothing checks the range
    // here, so callers keep slot between 1 and poolSize.
    const auto index = static_cast<std::size_t>(slot - 1);
    Particle*& entry = (*particles)[index];
    if (!entry) {
        // Its block's other particles wait, untouched since construction,
        // for their own slots' first use.
        auto& block = particleBlocks[index / particlesPerBlock];
        if (!block) block = std::make_unique<ParticleBlock>();
        entry = &(*block)[index % particlesPerBlock];
    }
    return *entry;
}

void Mainform::moveTwips(platform::WindowHandle w, double left, double top, double width, double height) {
    moveTwips(w, left, top, width, height, platform_.twipsPerPixelX(), platform_.twipsPerPixelY());
}

void Mainform::moveTwips(platform::WindowHandle w, double left, double top, double width, double height, double tx,
                         double ty) {
    // A factor of 0 (a screen past 2880 dots per inch) gives sizes of 0
    // twips, which stay 0 pixels.
    auto pixels = [](double twips, double factor) { return factor > 0 ? toInt32(twips / factor) : 0; };
    platform_.moveWindow(w, pixels(left, tx), pixels(top, ty), pixels(width, tx), pixels(height, ty));
}

void Mainform::load() {
    const double tx = platform_.twipsPerPixelX();
    const double ty = platform_.twipsPerPixelY();
    // At 15 twips per pixel the client size comes to 312 by 213 pixels.
    hWnd_ = platform_.createWindow(this, 0, toInt32(designWidthTwips / tx), toInt32(designHeightTwips / ty));
    picture1_ = platform_.createWindow(nullptr, hWnd_, 1, 1);
    platform_.startTimer(hWnd_, timerIntervalMs);
    loadEvent();
}

void Mainform::loadEvent() {
    seedRandomFromClock();
    screensavermode = true;
    autoMove = true;
    depth = true;
    theta = 0;
    zoom = 0.2;
    pp0 = pp1 = pp2 = 0;
    mx = 0;
    my = 0;
    previewMode = false;
    blend = false;
    light = false;
    norm = false;
    rotate = false;
    mouseMoveCount = 0;
    drawDC = platform_.getDC(hWnd_);
}

// Must follow load, whose loadEvent selects full-screen mode and would undo both flags.
void Mainform::setupPreviewMode() {
    previewMode = true;
    screensavermode = false;
    setup2();
}

void Mainform::setup2() {
    if (screensavermode) {
        platform_.showCursor(false);
        // Every monitor, not the primary one alone: the desktop must not show
        // beside the saver.
        const platform::Rect screen = platform_.screenRectPixels();
        // The screen rectangle is in pixels but moveTwips takes twips: at 15 per pixel, 1920
        // pixels go in as 28800 and come back as 1920.
        const double tx = platform_.twipsPerPixelX();
        const double ty = platform_.twipsPerPixelY();
        moveTwips(hWnd_, screen.left * tx, screen.top * ty, (screen.right - screen.left) * tx,
                  (screen.bottom - screen.top) * ty);
        platform_.setTitle(hWnd_, "");
        platform_.setBorderless(hWnd_);
        platform_.setPointerStyle(hWnd_, platform::customPointer);
        platform_.setTopmost(hWnd_);
        platform_.setWindowStateNormal(hWnd_);
        // Form_Resize makes the projection span -zoom to zoom, so zoom has to be settled before
        // that call below.
        zoom = 1;
    } else if (previewMode) {
        zoom = 0.5;
        platform_.setTopmost(hWnd_);
    }
    // Each pump here may end the run (a key, a close, a tick finding the
    // host gone): set-up stops there and leaves the rest to the caller.
    if (previewMode) previewHooks.embed(*this);
    if (platform_.endRequested()) return;
    platform_.processPendingEvents();
    if (platform_.endRequested()) return;
    initGL(platform_, drawDC);
    if (platform_.endRequested()) return;
    glClearColor(0, 0, 0, 0);
    Form_Resize();
    fps = 0;
    lod().setTargetFPS(frame_rate::targetFps);
    // particlePass takes its particle count from this setting, whose upper end equals the pool
    // size.
    lod().addSetting("Triangles", frame_rate::fewestParticles, frame_rate::mostParticles, -0.999);
    gravityForce().direction.x = 0;
    gravityForce().direction.Y = -0.001;
    gravityForce().direction.z = 0;
    gravityForce().decayRate = 0;
    // The list holds a pointer into this form, and each run of setup2 adds it again.
    globalForces().push_back(&gravityForce());
    // From zero, the first pass sends every counted particle through firstSpawn.
    spawnedCount = 0;
    genome().randomiseGenome(100, 200);
    if (!previewMode) platform_.showWindow(hWnd_, true);
    platform_.processPendingEvents();
    if (platform_.endRequested()) return;
    mainloop();
}

void Mainform::unload() { platform_.requestEnd(unloadStatus); }

}  // namespace sparks
