#pragma once
// The scene: the saver's main window and everything it owns for a run (render
// switches, emitter, frame timing, level-of-detail controller, particle pool,
// genome), its set-up for full-screen and preview modes, the frame loop and
// the window's event handlers.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "lod/LOD.h"
#include "particles/ColourType.h"
#include "particles/Force.h"
#include "particles/Genome.h"
#include "particles/Particle.h"
#include "platform/Platform.h"
#include "scene/FramePacer.h"
#include "scene/FrameRate.h"

namespace sparks {

class Mainform;

// What the live preview needs of the start-up code above the scene: the
// embedding into the host's window, the check that the host is still there,
// giving the surface its own window procedure back, and whether the preview
// still runs. The start-up code fills them in when it loads the main window,
// so the scene never calls up into it. A form without them runs its preview
// unembedded until it is unloaded.
struct PreviewHooks {
    void (*embed)(Mainform& form) = [](Mainform&) {};
    void (*checkAlive)(Mainform& form) = [](Mainform&) {};
    void (*unhook)(platform::WindowHandle surface) = [](platform::WindowHandle) {};
    bool (*isActive)() = [] { return true; };
};

class Mainform : public platform::WindowEvents {
public:
    static constexpr int poolSize = frame_rate::mostParticles;

    explicit Mainform(platform::Platform& platform);

    PreviewHooks previewHooks;
    // The status the program ends with when the form asks to unload: 0,
    // unless a hook found the run could not be carried out.
    int unloadStatus = 0;

    // Public fields; values as after Load.
    bool depth = false;
    bool blend = false;
    bool light = false;
    bool norm = false;
    bool rotate = false;
    double zoom = 0;
    double theta = 0;
    double pp0 = 0, pp1 = 0, pp2 = 0;
    double mx = 0, my = 0;
    double ox = 0, oy = 0;
    bool screensavermode = false;
    bool previewMode = false;
    bool autoMove = false;

    // Created on first use.
    std::vector<force*>& globalForces();
    force& gravityForce();

    // Creates the window and its hidden drawing surface, starts TimerMove and
    // runs the Load event.
    void load();
    // Set-up and the frame loop return once the end of the run was requested
    // (Platform::requestEnd); the caller then runs Form_Unload and ends the
    // program.
    void setupPreviewMode();
    void setup2();
    void mainloop();
    void render();  // draws nothing once the end was requested
    // Asks for the end of the run with unloadStatus: the pumps stop
    // delivering, and the frame loop or set-up returns to its caller.
    void unload();

    platform::WindowHandle hWnd() const { return hWnd_; }
    platform::WindowHandle picture1() const { return picture1_; }
    platform::DeviceContext drawDC = 0;

    // Window events.
    void onResize() override { Form_Resize(); }
    void onKeyPress(int character) override;
    void onKeyDown(int keyCode) override;
    void onKeyUp(int keyCode) override;
    void onMouseMove() override;
    void onMouseUp() override;
    void onTimer() override { TimerMove_Timer(); }
    void onClose() override { unload(); }

    // Places a window with a rectangle given in twips, converted to pixels
    // with the screen's twips per pixel, or with the factors given (the whole
    // numbers a size in twips was worked out with, so that it comes back to
    // the same pixels).
    void moveTwips(platform::WindowHandle w, double left, double top, double width, double height);
    void moveTwips(platform::WindowHandle w, double left, double top, double width, double height,
                   double twipsPerPixelX, double twipsPerPixelY);

    void Form_Resize();
    void Form_Unload();
    void TimerMove_Timer();

private:
    friend struct MainformTestPeer;

    void loadEvent();
    void particlePass();
    std::int16_t particleCount();  // this frame's, from the level-of-detail controller
    void firstSpawn(Particle& p, ColourType& startCol, ColourType& endCol);
    void respawn(Particle& p, ColourType& startCol, ColourType& endCol);
    void spawnPosition(Particle& p);
    void trailTest(Particle& p, const ColourType& startCol, const ColourType& endCol);
    Particle& particleAt(int slot);  // 1-based; creates on first use
    LOD& lod();
    Genome& genome();

    platform::Platform& platform_;
    FramePacer pacer_;
    platform::WindowHandle hWnd_ = 0;
    platform::WindowHandle picture1_ = 0;

    std::optional<std::vector<force*>> globalForces_;
    std::optional<force> gravityForce_;

    std::int32_t widthPx = 0, heightPx = 0;
    std::int32_t lastFrameTime = 0;
    std::int16_t frameCount = 0;
    std::int32_t lastSecondTime = 0;
    double fps = 0;
    std::optional<LOD> lod_;
    // A slot holds its particle from its first use on; empty slots cost one
    // pointer, so start-up does not touch memory for all 10000 particles.
    // The particles themselves are made a block of neighbouring slots at a
    // time: a frame then walks them in order through memory, which the GL
    // driver's frame has pushed out of the caches, instead of hopping between
    // allocations scattered among the driver's own.
    static constexpr int particlesPerBlock = 100;
    static_assert(poolSize % particlesPerBlock == 0);
    using ParticleBlock = std::array<Particle, particlesPerBlock>;
    std::unique_ptr<std::array<Particle*, poolSize>> particles;
    std::array<std::unique_ptr<ParticleBlock>, poolSize / particlesPerBlock> particleBlocks;
    std::int32_t spawnedCount = 0;
    std::optional<Genome> genome_;
    std::int16_t mouseMoveCount = 0;
};

}  // namespace sparks
