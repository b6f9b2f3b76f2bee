// GL through EGL with the desktop OpenGL API, drawn straight into the
// outputs' surfaces. The scene's viewport spans its window, the whole
// desktop; each surface gets that viewport moved by its output's place in the
// desktop, so one scene spans every output as it spans every monitor on X11,
// and the scene needs no change. With one surface that is all. With several,
// the frame's GL calls are kept in a display list while they run on the first
// surface and played again on each other one: on software GL that costs far
// less than copying a desktop-sized framebuffer object into every surface.
//
// The frame's pace is the frame loop's (scene/FramePacer); this layer tells
// it what the compositor knows: the outputs' refresh, whether a surface takes
// a frame (its frame callback has come, or has gone unanswered so long that
// the compositor is not showing it) and when the last callback came, and
// whether any surface is seen at all.
// A frame is handed only to surfaces that take one: on software GL, Mesa
// copies each presented frame into a shared-memory buffer on this thread and
// waits in eglSwapBuffers until the compositor has taken the one before, so
// a frame the compositor cannot show yet would cost most of a frame for
// nothing. eglSwapInterval(0) keeps Mesa from waiting for a callback of its
// own; the event pump waits on the connection instead.
#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cstdio>

#include "platform/Clock.h"
#include "platform/posix/Report.h"
#include "platform/wayland/WaylandPlatform.h"
#include "platform/wayland/WaylandState.h"

namespace platform::wayland {
namespace {

using Clock = std::chrono::steady_clock;
// About six refreshes, where a busy compositor answers within two.
constexpr auto stallTime = std::chrono::milliseconds(100);

// Buffer formats as EGL's native visual ids report them (DRM four-character codes).
constexpr EGLint fourcc(char a, char b, char c, char d) {
    return static_cast<EGLint>(static_cast<unsigned>(a) | static_cast<unsigned>(b) << 8 |
                               static_cast<unsigned>(c) << 16 | static_cast<unsigned>(d) << 24);
}
constexpr EGLint xrgb8888 = fourcc('X', 'R', '2', '4');
constexpr EGLint argb8888 = fourcc('A', 'R', '2', '4');

EGLint attribute(EGLDisplay egl, EGLConfig config, EGLint name) {
    EGLint value = 0;
    eglGetConfigAttrib(egl, config, name, &value);
    return value;
}

// The configuration's buffer format: its native visual id where EGL gives one
// (on hardware), else from its sizes (the software path, which reports none).
std::string formatName(EGLDisplay egl, EGLConfig config) {
    struct Known {
        EGLint code;
        int red, green, blue, alpha;
        const char* name;
    };
    static constexpr std::array<Known, 5> known = {{{xrgb8888, 8, 8, 8, 0, "XRGB8888"},
                                                    {argb8888, 8, 8, 8, 8, "ARGB8888"},
                                                    {fourcc('X', 'R', '3', '0'), 10, 10, 10, 0, "XRGB2101010"},
                                                    {fourcc('A', 'R', '3', '0'), 10, 10, 10, 2, "ARGB2101010"},
                                                    {fourcc('R', 'G', '1', '6'), 5, 6, 5, 0, "RGB565"}}};
    const EGLint visual = attribute(egl, config, EGL_NATIVE_VISUAL_ID);
    const int red = attribute(egl, config, EGL_RED_SIZE), green = attribute(egl, config, EGL_GREEN_SIZE);
    const int blue = attribute(egl, config, EGL_BLUE_SIZE), alpha = attribute(egl, config, EGL_ALPHA_SIZE);
    for (const Known& k : known)
        if (visual != 0 ? k.code == visual : k.red == red && k.green == green && k.blue == blue && k.alpha == alpha)
            return k.name;
    char text[64];
    std::snprintf(text, sizeof text, "0x%08x (%d/%d/%d/%d bits)", static_cast<unsigned>(visual), red, green, blue,
                  alpha);
    return text;
}

// Exactly 8 bits of red, green and blue, which every compositor takes. Mesa
// lists 10-bit configurations first, which some compositors accept and show
// black. Without alpha (XRGB8888) where the compositor takes that: the frame
// is opaque as drawn. On GNOME's compositor, with alpha (ARGB8888): Mesa's
// software path hands frames without alpha over as XRGB8888 shared-memory
// buffers, for each of which mutter 43 keeps a texture it never frees, until
// the session runs out of memory; an ARGB8888 buffer it does not keep. Its
// alpha is set to one before each frame is handed over (fillAlpha), so the
// compositor shows the frame as opaque as an XRGB one; on software GL that
// masked clear costs a pass over every pixel, so it is paid only there. A
// depth buffer, since the scene draws straight into the surface, of 24 bits
// rather than 16: the scene clears it every frame, and software GL clears
// 32-bit depth (with or without stencil) with one wide fill but 16-bit depth
// a value at a time, which cost more than the frame's colour clear. Anything
// else only where that one does not exist.
EGLConfig chooseConfig(EGLDisplay egl, bool withAlpha) {
    const EGLint wanted[] = {EGL_SURFACE_TYPE,
                             EGL_WINDOW_BIT,
                             EGL_RENDERABLE_TYPE,
                             EGL_OPENGL_BIT,
                             EGL_RED_SIZE,
                             5,
                             EGL_GREEN_SIZE,
                             5,
                             EGL_BLUE_SIZE,
                             5,
                             EGL_NONE};
    EGLint count = 0;
    if (!eglChooseConfig(egl, wanted, nullptr, 0, &count) || count <= 0) return nullptr;
    std::vector<EGLConfig> configs(static_cast<std::size_t>(count));
    eglChooseConfig(egl, wanted, configs.data(), count, &count);
    configs.resize(static_cast<std::size_t>(std::max(count, 0)));
    const auto score = [egl, withAlpha](EGLConfig config) {
        const bool eightBits = attribute(egl, config, EGL_RED_SIZE) == 8 &&
                               attribute(egl, config, EGL_GREEN_SIZE) == 8 &&
                               attribute(egl, config, EGL_BLUE_SIZE) == 8;
        const EGLint alphaSize = attribute(egl, config, EGL_ALPHA_SIZE);
        const bool alpha = withAlpha ? alphaSize == 8 : alphaSize == 0;
        const EGLint depthSize = attribute(egl, config, EGL_DEPTH_SIZE);
        const EGLint visual = attribute(egl, config, EGL_NATIVE_VISUAL_ID);
        const bool standard = visual == (withAlpha ? argb8888 : xrgb8888) || visual == 0;
        return (eightBits && alpha ? 16 : 0) + (depthSize >= 16 ? 8 : 0) + (standard ? 4 : 0) +
               (depthSize >= 24 ? 2 : 0) + (alpha ? 1 : 0);
    };
    // Stable: among equals, EGL's own order.
    return *std::max_element(configs.begin(), configs.end(),
                             [&score](EGLConfig a, EGLConfig b) { return score(a) < score(b); });
}

// Every pixel's alpha to one, the colours untouched. The scene clears to
// alpha 0 and draws with alpha 0.5, and blends (when it does) with the
// source's alpha alone, so what it draws never depends on the alpha it
// leaves; this writes over it just before the frame is handed over, and the
// scene's own clear colour and mask are put back.
void fillAlpha(WaylandState& s) {
    if (attribute(s.egl, s.config, EGL_ALPHA_SIZE) == 0) return;
    GLfloat clear[4] = {};
    GLboolean mask[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    if (scissor) glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    glColorMask(mask[0], mask[1], mask[2], mask[3]);
    if (scissor) glEnable(GL_SCISSOR_TEST);
}

constexpr const char* contextError = "sparks: cannot create an OpenGL context with EGL";

// The scene draws in immediate mode: a compatibility profile.
EGLContext newContext(WaylandState& s) {
    const EGLint attributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                                 EGL_NONE};
    return eglCreateContext(s.egl, s.config, EGL_NO_CONTEXT, attributes);
}

void makeCurrentOn(WaylandState& s, EGLSurface surface) {
    const auto context = s.contexts.find(s.currentContext);
    eglMakeCurrent(s.egl, surface, surface, context == s.contexts.end() ? EGL_NO_CONTEXT : context->second);
}

OutputSurface* surfaceOn(WindowRecord& r, std::uint32_t outputName) {
    for (auto& surface : r.surfaces)
        if (surface->outputName == outputName && surface->eglSurface != EGL_NO_SURFACE) return surface.get();
    return nullptr;
}

void endRecording(WaylandState& s) {
    if (!s.drawing.recording) return;
    glEndList();
    s.drawing.recording = false;
}

// The scene's viewport, learnt from the context: one that is not the one we
// applied last was set by the scene since, in window pixels.
void learnViewport(WaylandState& s) {
    GLint now[4] = {};
    glGetIntegerv(GL_VIEWPORT, now);
    if (s.drawing.known && std::equal(now, now + 4, s.drawing.applied)) return;
    std::copy(now, now + 4, s.drawing.scene);
    s.drawing.known = true;
}

// The scene's viewport moved to where this surface's output lies in the
// window, and scaled where the surface's buffer has another size than the
// output has in the window (a compositor's own size for it, or an output
// with a smaller scale than the largest).
void applyViewport(WaylandState& s, const WindowRecord& r, const OutputSurface& surface) {
    const Output* output = s.outputNamed(surface.outputName);
    if (!s.drawing.known || !output) return;
    const Rect place = s.inWindow(*output);
    const int width = place.right - place.left, height = place.bottom - place.top;
    if (width <= 0 || height <= 0) return;
    // The output's corner in the window, in GL's bottom-up rows.
    const int x0 = place.left - r.left;
    const int y0 = r.height - (place.top - r.top) - height;
    const double sx = static_cast<double>(surface.bufferWidth) / width;
    const double sy = static_cast<double>(surface.bufferHeight) / height;
    const int* v = s.drawing.scene;
    int* a = s.drawing.applied;
    a[0] = static_cast<int>((v[0] - x0) * sx);
    a[1] = static_cast<int>((v[1] - y0) * sy);
    a[2] = static_cast<int>(v[2] * sx);
    a[3] = static_cast<int>(v[3] * sy);
    glViewport(a[0], a[1], a[2], a[3]);
}

void drawInto(WaylandState& s, WindowRecord& r, OutputSurface& surface) {
    if (eglGetCurrentSurface(EGL_DRAW) != surface.eglSurface) makeCurrentOn(s, surface.eglSurface);
    s.drawing.outputName = surface.outputName;
    applyViewport(s, r, surface);
}

void frameDone(void* data, wl_callback* callback, uint32_t) {
    auto& surface = *static_cast<OutputSurface*>(data);
    wl_callback_destroy(callback);
    if (surface.frameCallback == callback) {
        surface.frameCallback = nullptr;
        // The compositor has just shown the frame: the pacer's "shown at".
        surface.answeredMicros = pacingClockMicros();
    }
    if (surface.shown) return;
    surface.shown = true;
    surfaceShown(*surface.state, surface);
}

const wl_callback_listener frameListener = {frameDone};

// What the compositor shows of a window now.
struct Seen {
    bool drawable = false;     // a surface to draw into
    bool on = false;           // a surface the compositor shows
    bool shown = false;        // a shown surface that has shown its last frame
    int refresh = 0;           // the fastest refresh among the shown surfaces' outputs, mHz
    std::int64_t shownAt = 0;  // the latest answer among the shown surfaces, pacing clock
};

Seen seenNow(WaylandState& s, WindowRecord& r, Clock::time_point now) {
    Seen seen;
    for (auto& surface : r.surfaces) {
        if (surface->eglSurface == EGL_NO_SURFACE) continue;
        seen.drawable = true;
        if (surface->stalled(now)) continue;
        seen.on = true;
        if (!surface->frameCallback) seen.shown = true;
        seen.shownAt = std::max(seen.shownAt, surface->answeredMicros);
        if (const Output* output = s.outputNamed(surface->outputName))
            seen.refresh = std::max(seen.refresh, output->refresh);
    }
    return seen;
}

// A frame handed over goes to each surface that has shown its last one, and
// to each stalled one: its commit is what gets a surface that the compositor
// placed late, or an output that wakes, drawing again. Beside a shown
// surface that is at most the pace the shown one takes frames at.
bool takesFrame(const OutputSurface& surface, Clock::time_point now) {
    return !surface.frameCallback || surface.stalled(now);
}

// The window's title goes with a frame that is handed over, at most once a
// second: a full-screen surface's title is seen by nobody, and gnome-shell
// does work for each new one.
constexpr auto titleInterval = std::chrono::seconds(1);

void sendTitle(WaylandState& s, OutputSurface& surface, Clock::time_point now) {
    const WindowRecord* r = s.live(surface.window);
    if (!surface.toplevel || !r || r->title == surface.sentTitle || now - surface.titleSentAt < titleInterval) return;
    xdg_toplevel_set_title(surface.toplevel, r->title.c_str());
    surface.sentTitle = r->title;
    surface.titleSentAt = now;
}

bool present(WaylandState& s, OutputSurface& surface, Clock::time_point now) {
    fillAlpha(s);
    sendTitle(s, surface, now);
    if (!surface.intervalSet) {
        eglSwapInterval(s.egl, 0);
        surface.intervalSet = true;
    }
    if (!surface.frameCallback) {
        surface.frameCallback = wl_surface_frame(surface.surface);
        wl_callback_add_listener(surface.frameCallback, &frameListener, &surface);
        surface.asked = now;
    }
    return eglSwapBuffers(s.egl, surface.eglSurface) == EGL_TRUE;
}

// The window's frame has ended: no more of its calls are recorded.
WindowRecord* endFrame(WaylandState& s, DeviceContext dc) {
    WindowRecord* r = s.live(dc);
    if (!r || s.currentWindow != dc || !s.currentContext) return nullptr;
    endRecording(s);
    s.drawing.frameOpen = false;
    learnViewport(s);
    return r;
}

void announce(WaylandState& s, const OutputSurface& surface) {
    if (s.announced || !s.announceSurface) return;
    s.announced = true;
    const char* role = surface.toplevel ? "full-screen xdg_toplevel" : "overlay layer surface";
    posix::reportf("wayland: %s, buffers %s, depth %d", role, formatName(s.egl, s.config).c_str(),
                   attribute(s.egl, s.config, EGL_DEPTH_SIZE));
}

}  // namespace

bool OutputSurface::stalled(std::chrono::steady_clock::time_point now) const {
    return frameCallback && now - asked >= stallTime;
}

bool initEgl(WaylandState& s) {
    if (s.egl != EGL_NO_DISPLAY) return s.config != nullptr;
    s.egl = eglGetDisplay(reinterpret_cast<EGLNativeDisplayType>(s.display));
    EGLint major = 0, minor = 0;
    if (s.egl == EGL_NO_DISPLAY || !eglInitialize(s.egl, &major, &minor) || !eglBindAPI(EGL_OPENGL_API)) {
        s.eglError = "sparks: EGL with desktop OpenGL is not available on this compositor";
        s.config = nullptr;
        return false;
    }
    s.config = chooseConfig(s.egl, s.wantsAlphaBuffers);
    if (!s.config) s.eglError = "sparks: EGL offers no configuration to draw a window with";
    return s.config != nullptr;
}

bool canDraw(WaylandState& s) {
    if (!initEgl(s)) return false;
    const EGLContext context = newContext(s);
    if (context == EGL_NO_CONTEXT) {
        s.eglError = contextError;
        return false;
    }
    eglDestroyContext(s.egl, context);
    return true;
}

void makeEglWindow(WaylandState& s, OutputSurface& surface) {
    if (surface.eglWindow || !surface.surface || !initEgl(s)) return;
    surface.eglWindow = wl_egl_window_create(surface.surface, surface.bufferWidth, surface.bufferHeight);
    if (!surface.eglWindow) return;
    surface.eglSurface =
        eglCreateWindowSurface(s.egl, s.config, reinterpret_cast<EGLNativeWindowType>(surface.eglWindow), nullptr);
    // A surface with nothing to show would leave its output to the desktop.
    if (surface.eglSurface == EGL_NO_SURFACE) {
        cannotDraw(s, "sparks: EGL cannot draw on the compositor's surfaces");
        return;
    }
    announce(s, surface);
}

void dropEglWindow(WaylandState& s, OutputSurface& surface) {
    if (surface.frameCallback) wl_callback_destroy(surface.frameCallback);
    surface.frameCallback = nullptr;
    if (surface.eglSurface != EGL_NO_SURFACE) {
        // Not current any more, so that destroying it frees it now.
        if (eglGetCurrentSurface(EGL_DRAW) == surface.eglSurface) {
            endRecording(s);
            makeCurrentOn(s, EGL_NO_SURFACE);
            s.drawing.outputName = 0;
            s.drawing.frameOpen = false;
        }
        eglDestroySurface(s.egl, surface.eglSurface);
    }
    if (surface.eglWindow) wl_egl_window_destroy(surface.eglWindow);
    surface.eglSurface = EGL_NO_SURFACE;
    surface.eglWindow = nullptr;
    surface.intervalSet = false;
}

void releaseGl(WaylandState& s) {
    if (s.egl == EGL_NO_DISPLAY) return;
    if (s.currentContext) endRecording(s);
    eglMakeCurrent(s.egl, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    for (auto& [handle, record] : s.windows)
        for (auto& surface : record.surfaces) dropEglWindow(s, *surface);
    for (auto& [handle, context] : s.contexts) eglDestroyContext(s.egl, context);
    s.contexts.clear();
    s.currentContext = 0;
    s.currentWindow = 0;
    s.drawing = Drawing{};
    eglTerminate(s.egl);
    s.egl = EGL_NO_DISPLAY;
}

// The surface the next frame is drawn into: one that has shown its last
// frame, else one still showing it, else any; with other surfaces to fill, the
// frame's calls are recorded for them. Chosen again after a wait, when what
// the compositor shows may have changed.
void chooseFrameSurface(WaylandState& s) {
    WindowRecord* r = s.live(s.currentWindow);
    if (!r || !s.currentContext) return;
    if (s.drawing.frameOpen) {
        endRecording(s);
        s.drawing.frameOpen = false;
    }
    const auto now = Clock::now();
    const auto rank = [now](const OutputSurface& surface) {
        return !surface.frameCallback ? 2 : surface.stalled(now) ? 0 : 1;
    };
    OutputSurface* chosen = nullptr;
    int drawable = 0;
    for (auto& surface : r->surfaces) {
        if (surface->eglSurface == EGL_NO_SURFACE) continue;
        ++drawable;
        if (!chosen || rank(*surface) > rank(*chosen)) chosen = surface.get();
    }
    if (!chosen) return;
    learnViewport(s);
    drawInto(s, *r, *chosen);
    if (drawable > 1) {
        if (!s.drawing.list) s.drawing.list = glGenLists(1);
        if (s.drawing.list) {
            glNewList(s.drawing.list, GL_COMPILE_AND_EXECUTE);
            s.drawing.recording = true;
        }
    }
    s.drawing.frameOpen = true;
}

// A device context is its window's handle.
DeviceContext WaylandPlatform::getDC(WindowHandle w) { return s_->live(w) ? w : 0; }

int WaylandPlatform::choosePixelFormat(DeviceContext dc, const PixelFormatDescriptor&) {
    return s_->live(dc) && initEgl(*s_) ? 1 : 0;
}

bool WaylandPlatform::setPixelFormat(DeviceContext dc, int format, const PixelFormatDescriptor&) {
    return format == 1 && s_->live(dc) && s_->config;
}

GLContextHandle WaylandPlatform::createContext(DeviceContext dc) {
    WaylandState& s = *s_;
    if (!s.live(dc)) return 0;
    // Drawing was shown possible when the compositor was connected to; a
    // saver that cannot draw now would run unseen.
    if (!initEgl(s)) {
        cannotDraw(s, s.eglError.c_str());
        return 0;
    }
    EGLContext context = newContext(s);
    if (context == EGL_NO_CONTEXT) {
        cannotDraw(s, contextError);
        return 0;
    }
    const GLContextHandle handle = s.nextContext++;
    s.contexts[handle] = context;
    return handle;
}

bool WaylandPlatform::makeCurrent(DeviceContext dc, GLContextHandle context) {
    WaylandState& s = *s_;
    if (s.egl == EGL_NO_DISPLAY || s.lost) return false;
    if (s.currentContext) {
        endRecording(s);
        if (s.drawing.list) glDeleteLists(s.drawing.list, 1);
    }
    s.drawing = Drawing{};
    if (context == 0) {
        eglMakeCurrent(s.egl, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        s.currentContext = 0;
        s.currentWindow = 0;
        return true;
    }
    const auto found = s.contexts.find(context);
    WindowRecord* r = s.live(dc);
    if (found == s.contexts.end() || !r) return false;
    // No surface yet: the window may have none until it is shown; the frame
    // after the pump has run draws into one.
    if (!eglMakeCurrent(s.egl, EGL_NO_SURFACE, EGL_NO_SURFACE, found->second)) {
        posix::report("cannot draw with the OpenGL context");
        return false;
    }
    s.currentContext = context;
    s.currentWindow = dc;
    return true;
}

bool WaylandPlatform::deleteContext(GLContextHandle context) {
    WaylandState& s = *s_;
    const auto found = s.contexts.find(context);
    if (found == s.contexts.end() || s.lost) return false;
    if (s.currentContext == context) makeCurrent(0, 0);
    eglDestroyContext(s.egl, found->second);
    s.contexts.erase(found);
    return true;
}

DisplayTiming WaylandPlatform::displayTiming(DeviceContext dc) {
    WaylandState& s = *s_;
    WindowRecord* r = s.live(dc);
    DisplayTiming timing;
    if (!r || s.currentWindow != dc || !s.currentContext) {
        timing.drawable = false;
        return timing;
    }
    const Seen seen = seenNow(s, *r, Clock::now());
    timing.drawable = seen.drawable;
    timing.on = seen.on && !sessionDisplayOff();
    // Where no surface is shown, the stalled ones take the frame handed over.
    timing.shown = seen.shown || !seen.on;
    timing.refreshMilliHz = seen.refresh;
    timing.shownAtMicros = seen.shownAt;
    return timing;
}

void WaylandPlatform::keepFrameBack(DeviceContext dc) {
    // Finished, so that it costs what a frame handed over costs.
    if (endFrame(*s_, dc)) glFlush();
}

bool WaylandPlatform::swapBuffers(DeviceContext dc) {
    WaylandState& s = *s_;
    const bool recorded = s.drawing.recording;
    WindowRecord* r = endFrame(s, dc);
    if (!r) return false;
    OutputSurface* drawn = surfaceOn(*r, s.drawing.outputName);
    if (!drawn) return false;
    const auto now = Clock::now();
    bool all = true;
    if (takesFrame(*drawn, now)) all = present(s, *drawn, now);
    else glFlush();
    if (!recorded) return all;
    for (auto& surface : r->surfaces) {
        if (surface.get() == drawn || surface->eglSurface == EGL_NO_SURFACE) continue;
        // Played again only where it is handed over: the frame counts on the
        // first surface already, and a copy kept back would be drawn for
        // nothing.
        if (!takesFrame(*surface, now)) continue;
        drawInto(s, *r, *surface);
        glCallList(s.drawing.list);
        if (!present(s, *surface, now)) all = false;
    }
    return all;
}

}  // namespace platform::wayland
