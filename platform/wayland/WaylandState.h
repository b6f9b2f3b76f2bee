#pragma once
// Private to platform/wayland: the connection state the Wayland*.cpp files
// share. It pulls in the Wayland, EGL and xkbcommon headers, so no header
// outside this folder may include it.
#include <EGL/egl.h>
#include <wayland-client.h>
#include <wayland-egl.h>
#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/posix/WindowTimers.h"
#include "fractional-scale-v1-client-protocol.h"
#include "viewporter-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"
// The layer shell's generated header names a parameter "namespace".
#define namespace layer_namespace
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace

namespace platform::wayland {

struct WaylandState;

// A monitor as the compositor describes it, in its logical pixels.
struct Output {
    WaylandState* state = nullptr;
    std::uint32_t name = 0;  // the registry's name for it
    wl_output* output = nullptr;
    int x = 0, y = 0;
    int modeWidth = 0, modeHeight = 0;
    int transform = WL_OUTPUT_TRANSFORM_NORMAL;
    int scale = 1;
    // The scale the compositor prefers for a surface on it, in 120ths, where
    // it tells one (fractional scaling); 0 where not.
    int preferred120 = 0;
    int refresh = 0;         // of its current mode, in mHz; 0 where not told
    bool described = false;  // its first description is complete
    // Where the compositor places it among the others, and its size there:
    // wl_output leaves the position to the compositor (wlroots says 0,0 for
    // every output), so it comes from xdg-output where that is offered.
    zxdg_output_v1* xdgOutput = nullptr;
    bool logical = false;
    int logicalX = 0, logicalY = 0, logicalWidth = 0, logicalHeight = 0;
    int left() const { return logical ? logicalX : x; }
    int top() const { return logical ? logicalY : y; }
    int width() const;  // logical size: the mode turned and divided by the scale
    int height() const;
    // Device pixels to a logical one.
    double deviceScale() const { return preferred120 > 0 ? preferred120 / 120.0 : scale; }
};

// One window's surface on one output.
struct OutputSurface {
    WaylandState* state = nullptr;
    WindowHandle window = 0;
    std::uint32_t outputName = 0;
    wl_surface* surface = nullptr;
    xdg_surface* xdgSurface = nullptr;  // a full-screen toplevel where xdg-shell is offered
    xdg_toplevel* toplevel = nullptr;
    zwlr_layer_surface_v1* layer = nullptr;  // else an overlay layer surface
    bool configured = false;
    int width = 0, height = 0;  // as the compositor last configured it
    bool activated = false;     // a toplevel the compositor calls active
    // Its buffer, in device pixels: the size times the output's integer
    // scale (wl_surface.set_buffer_scale), or times the fractional scale the
    // compositor prefers for it, shown at its size through a viewport.
    wp_viewport* viewport = nullptr;
    wp_fractional_scale_v1* fractionalScale = nullptr;
    int preferred120 = 0;  // as wp_fractional_scale_v1 last said; 0 before
    int bufferScale = 1;   // as last set on the surface
    int bufferWidth = 0, bufferHeight = 0;
    // The compositor has answered a frame callback of this surface: it has
    // been on the screen.
    bool shown = false;
    // A newer surface on the same output stands in for this one; it goes once
    // that one is shown (WaylandWindows.cpp says why).
    bool replaced = false;
    wl_egl_window* eglWindow = nullptr;
    EGLSurface eglSurface = EGL_NO_SURFACE;
    bool intervalSet = false;
    // The title the compositor has for it, and when it was told.
    std::string sentTitle;
    std::chrono::steady_clock::time_point titleSentAt;
    // The compositor's "draw the next frame now", asked for with a frame
    // presented while none is outstanding, at `asked`: while it is
    // outstanding the compositor has not shown the last frame.
    wl_callback* frameCallback = nullptr;
    std::chrono::steady_clock::time_point asked;
    std::int64_t answeredMicros = 0;  // on the pacing clock, when the last one was answered
    // Unanswered so long that the compositor is not showing the surface
    // (hidden, or its output asleep).
    bool stalled(std::chrono::steady_clock::time_point now) const;
};

struct WindowRecord {
    WindowEvents* events = nullptr;
    WndProc proc = nullptr;
    WindowHandle parent = 0;
    bool shown = false;
    int left = 0, top = 0, width = 0, height = 0;
    std::string title;
    std::vector<std::unique_ptr<OutputSurface>> surfaces;  // top-level windows while shown
};

// A seat and the input objects it has now; they come and go with its capabilities.
struct Seat {
    WaylandState* state = nullptr;
    std::uint32_t name = 0;
    std::uint32_t version = 0;
    wl_seat* seat = nullptr;
    wl_keyboard* keyboard = nullptr;
    wl_pointer* pointer = nullptr;
    wl_touch* touch = nullptr;
    // The touch points down on our surfaces, by id: each one lifted is as a
    // released button.
    std::map<std::int32_t, WindowHandle> touches;
    xkb_keymap* keymap = nullptr;
    xkb_state* keyState = nullptr;
    WindowHandle keyboardFocus = 0;
    WindowHandle pointerFocus = 0;
    // The surfaces they entered: a leave for another surface (one of ours
    // destroyed since, which arrives as none) takes no focus away.
    wl_surface* keyboardSurface = nullptr;
    wl_surface* pointerSurface = nullptr;
    std::uint32_t enterSerial = 0;  // of the pointer's last entry, which setting its cursor needs
};

// How a window's frames reach its surfaces. The scene draws straight into one
// surface with its viewport moved by that output's place in the desktop; with
// more than one surface the frame's GL calls are kept in a display list as
// they run and played again into each other surface with its own offset.
struct Drawing {
    std::uint32_t outputName = 0;  // of the surface the context draws into now; 0 for none
    bool frameOpen = false;        // a surface was chosen for the frame being drawn
    bool recording = false;        // the frame's calls go into `list` as well
    unsigned int list = 0;
    // The viewport as the scene set it (window pixels), and as last applied to
    // a surface: a viewport that differs from the applied one is the scene's new one.
    int scene[4] = {};
    int applied[4] = {};
    bool known = false;
};

struct WaylandState {
    wl_display* display = nullptr;
    // The compositor went away, or nothing can be drawn on it: calls on the
    // connection do nothing more, and it is not released.
    bool lost = false;
    // The platform, which hears of a lost connection, and whose end of the
    // run, once requested, stops every delivery to the windows' owners.
    Platform* owner = nullptr;
    bool ending() const { return owner && owner->endRequested(); }
    // A window's owner, while events are delivered; nullptr otherwise.
    WindowEvents* eventsOf(const WindowRecord* r) const { return r && !ending() ? r->events : nullptr; }
    wl_registry* registry = nullptr;
    wl_compositor* compositor = nullptr;
    zwlr_layer_shell_v1* layerShell = nullptr;
    xdg_wm_base* wmBase = nullptr;
    zxdg_output_manager_v1* outputManager = nullptr;
    wp_viewporter* viewporter = nullptr;
    wp_fractional_scale_manager_v1* fractionalScaleManager = nullptr;
    std::vector<std::unique_ptr<Output>> outputs;
    std::vector<std::unique_ptr<Seat>> seats;
    xkb_context* xkb = nullptr;
    // The keyboard taken away: judged once the compositor has settled, so
    // that focus moving between our own surfaces is no loss (WaylandInput.cpp).
    bool keyboardHeld = false;   // a keyboard has entered one of our surfaces
    bool everActivated = false;  // a toplevel of ours has been active
    bool focusLossPending = false;
    std::chrono::steady_clock::time_point focusLostAt;
    WindowHandle focusWindow = 0;  // the window that last had the keyboard
    bool useLayerShell = false;    // decided once the globals are known
    // GNOME's compositor (it offers gtk_shell1) keeps a copy of every
    // shared-memory buffer without alpha it is given: it gets ARGB8888.
    bool wantsAlphaBuffers = false;

    std::map<WindowHandle, WindowRecord> windows;
    WindowHandle nextWindow = 1;
    posix::WindowTimers timers;
    int cursorCount = 0;

    EGLDisplay egl = EGL_NO_DISPLAY;
    EGLConfig config = nullptr;
    std::string eglError;  // why initEgl failed, a line for stderr
    std::map<GLContextHandle, EGLContext> contexts;
    GLContextHandle nextContext = 1;
    GLContextHandle currentContext = 0;
    WindowHandle currentWindow = 0;
    Drawing drawing;
    // With --status: the shell role and buffer format, told once at the first frame.
    bool announceSurface = false;
    bool announced = false;

    WindowRecord* live(WindowHandle w);
    WindowHandle topLevelOf(wl_surface* surface);  // 0 when not one of ours
    const Output* outputNamed(std::uint32_t name) const;
    // Window pixels are device pixels: each output's logical place and size
    // times the largest device scale among the outputs (exactly its device
    // size where all outputs share one scale, the common case).
    double windowScale() const;
    Rect inWindow(const Output& output) const;
    Rect desktop() const;  // the outputs' bounding box, in window pixels
};

// WaylandPlatform.cpp: a broken connection says so and asks for the end of
// the run with status 1; the connection is dead from then on (`lost`).
void connectionLost(WaylandState& s);
// Where no frame can be drawn, the program says why and the run ends the
// same way.
void cannotDraw(WaylandState& s, const char* message);
// A round trip that gives up at `deadline`; `whileWaiting` runs each time the
// wait is cut short (a signal) and after each read, and gives up at once
// (silent) when it answers true.
enum class Answer { answered, silent, lost };
Answer roundtripUntil(wl_display* display, std::chrono::steady_clock::time_point deadline,
                      const std::function<bool()>& whileWaiting = {});

// WaylandWindows.cpp
void createSurfaces(WaylandState& s, WindowHandle w);
void createSurfaceOn(WaylandState& s, WindowHandle w, const Output& output);
void destroySurface(WaylandState& s, OutputSurface& surface);
// An output came, went (`setChanged`) or moved.
void outputsChanged(WaylandState& s, bool setChanged);
// A surface's first frame callback has come: the surfaces it stands in for go.
void surfaceShown(WaylandState& s, OutputSurface& surface);
// The surface's buffer size and scale from its size and its output's scale.
void applyScale(WaylandState& s, OutputSurface& surface);
extern const xdg_wm_base_listener wmBaseListener;

// WaylandInput.cpp
void addSeat(WaylandState& s, std::uint32_t name, std::uint32_t version);
void releaseSeat(Seat& seat);
void hideCursorIfAsked(WaylandState& s);
// The keyboard focus or a toplevel's active state may have gone from us.
void focusMayBeLost(WaylandState& s);
// The event pump, once it has handled what came: a loss that has lasted ends
// the saver as a key does.
void judgeFocus(WaylandState& s);

// WaylandGl.cpp
bool initEgl(WaylandState& s);  // false, with eglError, where EGL cannot draw here
bool canDraw(WaylandState& s);  // initEgl, and a context can be made
void makeEglWindow(WaylandState& s, OutputSurface& surface);
void dropEglWindow(WaylandState& s, OutputSurface& surface);
void releaseGl(WaylandState& s);
// The event pump, once it has handled what came: picks the surface the next
// frame is drawn into, again where it had picked one already.
void chooseFrameSurface(WaylandState& s);

}  // namespace platform::wayland
