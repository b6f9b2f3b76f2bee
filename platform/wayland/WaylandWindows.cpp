// Windows. A top-level window, once shown, is one surface on each output: a
// full-screen toplevel where the compositor offers xdg-shell, else a surface
// on the overlay layer. A full-screen toplevel is what compositors hand to
// the output as it is; sway 1.7 composites a layer surface over the layers
// beneath it on every commit, which on a software renderer costs more than
// the saver's own drawing (docs/performance.md, section 4). Child windows
// have no surface: the only one the saver makes is the preview's drawing
// area, which needs X11.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/wayland/WaylandPlatform.h"
#include "platform/wayland/WaylandState.h"

namespace platform::wayland {
namespace {

void configured(OutputSurface& surface, int width, int height) {
    WaylandState& s = *surface.state;
    // A size of 0 leaves it to us: the output's own size.
    if (const Output* output = s.outputNamed(surface.outputName)) {
        if (width <= 0) width = output->width();
        if (height <= 0) height = output->height();
    }
    surface.width = std::max(width, 1);
    surface.height = std::max(height, 1);
    surface.configured = true;
    // Every pixel is drawn: nothing beneath needs drawing (with the next commit).
    wl_region* opaque = wl_compositor_create_region(s.compositor);
    wl_region_add(opaque, 0, 0, surface.width, surface.height);
    wl_surface_set_opaque_region(surface.surface, opaque);
    wl_region_destroy(opaque);
    applyScale(s, surface);
}

// The compositor's preferred scale for the surface, in 120ths: its buffer
// follows, and the window's size in device pixels may too.
void preferredScale(void* data, wp_fractional_scale_v1*, uint32_t scale) {
    auto& surface = *static_cast<OutputSurface*>(data);
    WaylandState& s = *surface.state;
    if (surface.preferred120 == static_cast<int>(scale)) return;
    surface.preferred120 = static_cast<int>(scale);
    for (auto& output : s.outputs)
        if (output->name == surface.outputName) output->preferred120 = surface.preferred120;
    applyScale(s, surface);
    outputsChanged(s, false);
}

const wp_fractional_scale_v1_listener fractionalScaleListener = {preferredScale};

void layerConfigure(void* data, zwlr_layer_surface_v1* layer, uint32_t serial, uint32_t width, uint32_t height) {
    auto& surface = *static_cast<OutputSurface*>(data);
    zwlr_layer_surface_v1_ack_configure(layer, serial);
    configured(surface, static_cast<int>(width), static_cast<int>(height));
}

// The compositor took the surface away (its output is going): drop it; the
// output's removal follows.
void layerClosed(void* data, zwlr_layer_surface_v1*) {
    auto& surface = *static_cast<OutputSurface*>(data);
    WaylandState& s = *surface.state;
    WindowRecord* r = s.live(surface.window);
    destroySurface(s, surface);
    if (r) std::erase_if(r->surfaces, [&surface](const auto& x) { return x.get() == &surface; });
}

const zwlr_layer_surface_v1_listener layerListener = {layerConfigure, layerClosed};

void xdgConfigure(void* data, xdg_surface* xdgSurface, uint32_t serial) {
    auto& surface = *static_cast<OutputSurface*>(data);
    xdg_surface_ack_configure(xdgSurface, serial);
    configured(surface, surface.width, surface.height);
}

const xdg_surface_listener xdgSurfaceListener = {xdgConfigure};

void toplevelConfigure(void* data, xdg_toplevel*, int32_t width, int32_t height, wl_array* states) {
    auto& surface = *static_cast<OutputSurface*>(data);
    surface.width = width;  // applied with the surface's configure that follows
    surface.height = height;
    bool activated = false;
    const auto* state = static_cast<const std::uint32_t*>(states->data);
    for (std::size_t i = 0; i < states->size / sizeof *state; ++i)
        activated = activated || state[i] == XDG_TOPLEVEL_STATE_ACTIVATED;
    WaylandState& s = *surface.state;
    if (activated) s.everActivated = true;
    if (surface.activated && !activated) focusMayBeLost(s);
    surface.activated = activated;
}

// As when a window manager closes an X window: the window's owner hears it.
void toplevelClose(void* data, xdg_toplevel*) {
    auto& surface = *static_cast<OutputSurface*>(data);
    WaylandState& s = *surface.state;
    WindowRecord* r = s.live(surface.window);
    if (!r || s.ending()) return;
    if (r->events) r->events->onClose();
    else if (r->proc) r->proc(surface.window, WM_CLOSE, 0, 0);
}

void toplevelBounds(void*, xdg_toplevel*, int32_t, int32_t) {}
void toplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}

const xdg_toplevel_listener toplevelListener = {toplevelConfigure, toplevelClose, toplevelBounds, toplevelCapabilities};

void wmBasePing(void*, xdg_wm_base* base, uint32_t serial) { xdg_wm_base_pong(base, serial); }

bool hasSurfaceOn(const WindowRecord& r, std::uint32_t outputName) {
    return std::any_of(r.surfaces.begin(), r.surfaces.end(),
                       [outputName](const auto& x) { return x->outputName == outputName; });
}

// Drops the window's surfaces that destroySurface has emptied.
void eraseDestroyed(WindowRecord& r) {
    std::erase_if(r.surfaces, [](const auto& x) { return x->surface == nullptr; });
}

void makeSurfaceOn(WaylandState& s, WindowHandle w, const Output& output) {
    WindowRecord* r = s.live(w);
    if (!r) return;
    auto surface = std::make_unique<OutputSurface>();
    OutputSurface& made = *surface;
    made.state = &s;
    made.window = w;
    made.outputName = output.name;
    made.surface = wl_compositor_create_surface(s.compositor);
    if (s.viewporter && s.fractionalScaleManager) {
        made.viewport = wp_viewporter_get_viewport(s.viewporter, made.surface);
        made.fractionalScale =
            wp_fractional_scale_manager_v1_get_fractional_scale(s.fractionalScaleManager, made.surface);
        wp_fractional_scale_v1_add_listener(made.fractionalScale, &fractionalScaleListener, &made);
    }
    if (s.useLayerShell) {
        made.layer = zwlr_layer_shell_v1_get_layer_surface(s.layerShell, made.surface, output.output,
                                                           ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "sparks");
        zwlr_layer_surface_v1_add_listener(made.layer, &layerListener, &made);
        zwlr_layer_surface_v1_set_anchor(made.layer,
                                         ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                             ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
        // -1: drawn over panels' reserved space instead of beside it.
        zwlr_layer_surface_v1_set_exclusive_zone(made.layer, -1);
        zwlr_layer_surface_v1_set_keyboard_interactivity(made.layer,
                                                         ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE);
    } else {
        made.xdgSurface = xdg_wm_base_get_xdg_surface(s.wmBase, made.surface);
        xdg_surface_add_listener(made.xdgSurface, &xdgSurfaceListener, &made);
        made.toplevel = xdg_surface_get_toplevel(made.xdgSurface);
        xdg_toplevel_add_listener(made.toplevel, &toplevelListener, &made);
        xdg_toplevel_set_title(made.toplevel, r->title.c_str());
        made.sentTitle = r->title;
        made.titleSentAt = std::chrono::steady_clock::now();
        xdg_toplevel_set_app_id(made.toplevel, "sparks");
        xdg_toplevel_set_fullscreen(made.toplevel, output.output);
    }
    // The first commit carries no buffer: it asks for the first configure,
    // after which the EGL window is made.
    wl_surface_commit(made.surface);
    r->surfaces.push_back(std::move(surface));
}

// When outputs come or go, the compositor may rearrange what each output
// shows: sway, losing an output, moves its workspaces to another one and
// shows the lost output's there, so the surface on the remaining output is
// hidden behind an empty workspace and keeps no keyboard focus. A new
// full-screen surface goes where the output shows now, and takes the focus.
// The one it replaces stays, as it may be what the output shows, until the
// new one has been shown; of the surfaces already there only the newest that
// has been shown is kept that way, so a burst of changes leaves at most two.
void replaceSurfaceOn(WaylandState& s, WindowHandle w, const Output& output) {
    WindowRecord* r = s.live(w);
    if (!r) return;
    OutputSurface* kept = nullptr;
    for (auto& x : r->surfaces)
        if (x->outputName == output.name && x->shown) kept = x.get();
    for (auto& x : r->surfaces)
        if (x->outputName == output.name && x.get() != kept) destroySurface(s, *x);
    eraseDestroyed(*r);
    if (kept) kept->replaced = true;
    makeSurfaceOn(s, w, output);
}

}  // namespace

const xdg_wm_base_listener wmBaseListener = {wmBasePing};

// Device pixels: where the compositor tells a fractional scale (and can
// show a buffer of another size through a viewport), a buffer of the
// surface's size times that scale; else times the output's integer scale.
// Applied with the next frame's commit, which brings a buffer of that size.
void applyScale(WaylandState& s, OutputSurface& surface) {
    if (!surface.configured || !surface.surface) return;
    const Output* output = s.outputNamed(surface.outputName);
    int width = 0, height = 0;
    if (surface.viewport && surface.preferred120 > 0) {
        const auto scaled = [&surface](int size) {
            return static_cast<int>(std::lround(size * surface.preferred120 / 120.0));
        };
        width = scaled(surface.width);
        height = scaled(surface.height);
        if (surface.bufferScale != 1) wl_surface_set_buffer_scale(surface.surface, 1);
        surface.bufferScale = 1;
        wp_viewport_set_destination(surface.viewport, surface.width, surface.height);
    } else {
        const bool scalable = wl_surface_get_version(surface.surface) >= WL_SURFACE_SET_BUFFER_SCALE_SINCE_VERSION;
        const int scale = output && scalable ? std::max(output->scale, 1) : 1;
        width = surface.width * scale;
        height = surface.height * scale;
        if (surface.bufferScale != scale) wl_surface_set_buffer_scale(surface.surface, scale);
        surface.bufferScale = scale;
    }
    surface.bufferWidth = std::max(width, 1);
    surface.bufferHeight = std::max(height, 1);
    if (surface.eglWindow) wl_egl_window_resize(surface.eglWindow, surface.bufferWidth, surface.bufferHeight, 0, 0);
    else makeEglWindow(s, surface);
}

void createSurfaceOn(WaylandState& s, WindowHandle w, const Output& output) {
    WindowRecord* r = s.live(w);
    if (r && !hasSurfaceOn(*r, output.name)) makeSurfaceOn(s, w, output);
}

void surfaceShown(WaylandState& s, OutputSurface& surface) {
    WindowRecord* r = s.live(surface.window);
    if (!r) return;
    for (auto& x : r->surfaces)
        if (x.get() != &surface && x->outputName == surface.outputName && x->replaced) destroySurface(s, *x);
    eraseDestroyed(*r);
}

void createSurfaces(WaylandState& s, WindowHandle w) {
    for (const auto& output : s.outputs)
        if (output->described) createSurfaceOn(s, w, *output);
}

void destroySurface(WaylandState& s, OutputSurface& surface) {
    for (auto& seat : s.seats) {
        if (surface.surface && seat->keyboardSurface == surface.surface) {
            seat->keyboardSurface = nullptr;
            seat->keyboardFocus = 0;
        }
        if (surface.surface && seat->pointerSurface == surface.surface) {
            seat->pointerSurface = nullptr;
            seat->pointerFocus = 0;
        }
    }
    dropEglWindow(s, surface);
    if (surface.fractionalScale) wp_fractional_scale_v1_destroy(surface.fractionalScale);
    if (surface.viewport) wp_viewport_destroy(surface.viewport);
    surface.fractionalScale = nullptr;
    surface.viewport = nullptr;
    if (surface.layer) zwlr_layer_surface_v1_destroy(surface.layer);
    if (surface.toplevel) xdg_toplevel_destroy(surface.toplevel);
    if (surface.xdgSurface) xdg_surface_destroy(surface.xdgSurface);
    if (surface.surface) wl_surface_destroy(surface.surface);
    surface.layer = nullptr;
    surface.toplevel = nullptr;
    surface.xdgSurface = nullptr;
    surface.surface = nullptr;
}

// A shown window covering the desktop follows it as outputs come and go: it
// takes the new bounding box (its owner hears of the new size) and a surface
// on each new output.
void outputsChanged(WaylandState& s, bool setChanged) {
    const Rect box = s.desktop();
    for (auto& [handle, record] : s.windows) {
        if (record.parent != 0 || !record.shown) continue;
        for (const auto& output : s.outputs) {
            if (!output->described) continue;
            if (setChanged) replaceSurfaceOn(s, handle, *output);
            else createSurfaceOn(s, handle, *output);
        }
        // An output's scale may have changed.
        for (auto& surface : record.surfaces) applyScale(s, *surface);
        const int width = box.right - box.left, height = box.bottom - box.top;
        if (width <= 0 || height <= 0) continue;
        if (record.left == box.left && record.top == box.top && record.width == width && record.height == height)
            continue;
        record.left = box.left;
        record.top = box.top;
        record.width = width;
        record.height = height;
        if (WindowEvents* events = s.eventsOf(&record)) events->onResize();
    }
}

WindowHandle WaylandPlatform::createWindow(WindowEvents* events, WindowHandle parent, int width, int height) {
    WaylandState& s = *s_;
    if (parent != 0 && !s.live(parent)) return 0;
    const WindowHandle handle = s.nextWindow++;
    WindowRecord& r = s.windows[handle];
    r.events = events;
    r.parent = parent;
    r.width = std::max(width, 0);
    r.height = std::max(height, 0);
    return handle;
}

void WaylandPlatform::showWindow(WindowHandle w, bool visible) {
    WaylandState& s = *s_;
    WindowRecord* r = s.live(w);
    if (!r || r->parent != 0 || r->shown == visible) return;
    r->shown = visible;
    if (!visible) {
        for (auto& surface : r->surfaces) destroySurface(s, *surface);
        r->surfaces.clear();
        return;
    }
    createSurfaces(s, w);
    // Until each surface has had its first configure nothing can be drawn on
    // it. A compositor answers the first commit with one; one that does not
    // leaves that surface undrawn rather than the saver waiting for ever, as
    // does one that stops answering (stop signals are carried out meanwhile).
    const auto waiting = [r] {
        return std::any_of(r->surfaces.begin(), r->surfaces.end(), [](const auto& x) { return !x->configured; });
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (int round = 0; round < 20 && waiting(); ++round) {
        const Answer answer = roundtripUntil(s.display, deadline, [this] {
            carryOutStopSignal();
            return endRequested();
        });
        if (answer == Answer::lost) connectionLost(s);
        if (answer != Answer::answered || endRequested()) break;
    }
}

void WaylandPlatform::moveWindow(WindowHandle w, int left, int top, int width, int height) {
    WaylandState& s = *s_;
    WindowRecord* r = s.live(w);
    if (!r) return;
    const bool resized = r->width != std::max(width, 0) || r->height != std::max(height, 0);
    r->left = left;
    r->top = top;
    r->width = std::max(width, 0);
    r->height = std::max(height, 0);
    if (!resized) return;
    if (WindowEvents* events = s.eventsOf(r)) events->onResize();
    if (r->proc) r->proc(w, WM_SIZE, 0, (r->width & 0xFFFF) | ((r->height & 0xFFFF) << 16));
}

void WaylandPlatform::setTitle(WindowHandle w, const std::string& title) {
    WaylandState& s = *s_;
    WindowRecord* r = s.live(w);
    if (!r || r->title == title) return;
    // The surfaces are told with their next frame (WaylandGl.cpp).
    r->title = title;
    if (r->parent == 0) echoStatus(title);
}

// A surface has no border, no stacking order of its own and no minimised
// state: the layer (or full screen) decides all of that.
void WaylandPlatform::setBorderless(WindowHandle) {}
void WaylandPlatform::setWindowStateNormal(WindowHandle) {}
bool WaylandPlatform::isMinimised(WindowHandle) { return false; }
bool WaylandPlatform::setTopmost(WindowHandle w) { return s_->live(w) != nullptr; }

Size WaylandPlatform::clientSize(WindowHandle w) {
    const WindowRecord* r = s_->live(w);
    return r ? Size{r->width, r->height} : Size{};
}

bool WaylandPlatform::getClientRect(WindowHandle w, Rect& rect) {
    const WindowRecord* r = s_->live(w);
    if (!r) return false;
    rect = Rect{0, 0, r->width, r->height};
    return true;
}

// Other clients' windows cannot be seen from here, so no title is ever found.
WindowHandle WaylandPlatform::findWindow(const std::string&) { return 0; }

WindowHandle WaylandPlatform::setParent(WindowHandle child, WindowHandle newParent) {
    WindowRecord* r = s_->live(child);
    if (!r || (newParent != 0 && !s_->live(newParent))) return 0;
    const WindowHandle previous = r->parent;
    r->parent = newParent;
    return previous;
}

WndProc WaylandPlatform::setWindowProc(WindowHandle w, WndProc proc) {
    WindowRecord* r = s_->live(w);
    if (!r) return nullptr;
    const WndProc previous = r->proc;
    r->proc = proc;
    return previous;
}

std::int32_t WaylandPlatform::callWindowProc(WndProc proc, WindowHandle w, std::uint32_t msg, std::int32_t wParam,
                                             std::int32_t lParam) {
    return proc ? proc(w, msg, wParam, lParam) : 0;
}

bool WaylandPlatform::isWindow(WindowHandle w) { return s_->live(w) != nullptr; }

// The pointer is hidden as it enters a surface while the count is below 0.
int WaylandPlatform::showCursor(bool show) {
    s_->cursorCount += show ? 1 : -1;
    hideCursorIfAsked(*s_);
    return s_->cursorCount;
}

void WaylandPlatform::setPointerStyle(WindowHandle, int) {}

}  // namespace platform::wayland
