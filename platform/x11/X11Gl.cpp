// GL on GLX. X fixes a window's visual when the window is created, so one GL
// visual is chosen up front for every window, and the pixel-format calls only
// confirm that it satisfies what is asked.
#include <algorithm>
#include <bit>
#include <cstdio>
#include <optional>
#include <string>

#include "platform/Clock.h"
#include "platform/posix/Report.h"
#include "platform/x11/X11Platform.h"
#include "platform/x11/X11State.h"

namespace platform::x11 {
namespace {

int glxConfig(Display* d, XVisualInfo& v, int attribute) {
    int value = 0;
    return glXGetConfig(d, &v, attribute, &value) == 0 ? value : 0;
}

// Lexicographic preference, best highest: double buffered, a 24-bit depth
// buffer, at least the screen's colour, the screen's own depth (a deeper
// visual's alpha would make the window see-through under a compositor), as
// much alpha as there is, then nothing costly that was not asked for.
//
// Each glXGetConfig searches the screen's whole visual list, and a server
// offers hundreds of visuals, so a key is only read when a comparison needs
// it; most visuals lose on one of the first keys.
class VisualRank {
public:
    VisualRank(Display* d, XVisualInfo& v, int screenDepth, int screenColourBits)
        : d_(d), v_(&v), screenDepth_(screenDepth), screenColourBits_(screenColourBits) {}

    // True when this visual is preferred to `other` (ties keep the earlier one).
    bool beats(VisualRank& other) {
        for (int k = 0; k < kKeys; ++k) {
            const int mine = key(k), theirs = other.key(k);
            if (mine != theirs) return mine > theirs;
        }
        return false;
    }

private:
    static constexpr int kKeys = 10;

    int key(int k) {
        if (!known_[k]) {
            values_[k] = compute(k);
            known_[k] = true;
        }
        return values_[k];
    }

    int compute(int k) {
        XVisualInfo& v = *v_;
        switch (k) {
        case 0: return glxConfig(d_, v, GLX_DOUBLEBUFFER) != 0;
        case 1: return depthBuffer() >= 24;
        case 2:
            return glxConfig(d_, v, GLX_RED_SIZE) + glxConfig(d_, v, GLX_GREEN_SIZE) +
                       glxConfig(d_, v, GLX_BLUE_SIZE) >=
                   screenColourBits_;
        case 3: return v.depth == screenDepth_;
        case 4: return glxConfig(d_, v, GLX_ALPHA_SIZE);
        case 5: return v.c_class == TrueColor;
        case 6: return -(depthBuffer() > 24 ? depthBuffer() - 24 : 24 - depthBuffer());
        case 7: return -glxConfig(d_, v, GLX_SAMPLES);
        case 8: return -glxConfig(d_, v, GLX_STENCIL_SIZE);
        default:
            return -(glxConfig(d_, v, GLX_ACCUM_RED_SIZE) + glxConfig(d_, v, GLX_ACCUM_GREEN_SIZE) +
                     glxConfig(d_, v, GLX_ACCUM_BLUE_SIZE) + glxConfig(d_, v, GLX_ACCUM_ALPHA_SIZE));
        }
    }

    int depthBuffer() {
        if (depthBuffer_ < 0) depthBuffer_ = glxConfig(d_, *v_, GLX_DEPTH_SIZE);
        return depthBuffer_;
    }

    Display* d_;
    XVisualInfo* v_;
    int screenDepth_, screenColourBits_;
    int depthBuffer_ = -1;
    bool known_[kKeys] = {};
    int values_[kKeys] = {};
};

bool usableForGl(Display* d, XVisualInfo& v) {
    return (v.c_class == TrueColor || v.c_class == DirectColor) && glxConfig(d, v, GLX_USE_GL) &&
           glxConfig(d, v, GLX_RGBA) && glxConfig(d, v, GLX_LEVEL) == 0;
}

// The saver still runs without GL (a black window that ends on input), but
// the user learns why it shows nothing, once.
void sayNoGl(const char* why) {
    static bool said = false;
    if (said) return;
    said = true;
    posix::reportf("no OpenGL on this X display (%s): the saver shows a black window", why);
}

}  // namespace

void chooseVisual(X11State& s) {
    if (s.visualChosen) return;
    s.visualChosen = true;
    Display* d = s.display;
    Visual* screenVisual = DefaultVisual(d, s.screen);
    const int screenDepth = DefaultDepth(d, s.screen);
    const int screenColourBits = std::popcount(screenVisual->red_mask) + std::popcount(screenVisual->green_mask) +
                                 std::popcount(screenVisual->blue_mask);

    XVisualInfo pattern{};
    pattern.screen = s.screen;
    int count = 0;
    XVisualInfo* visuals = XGetVisualInfo(d, VisualScreenMask, &pattern, &count);
    // The first GLX query on the connection loads and starts the GL driver;
    // with it loaded, GLUT can start beside the rest of set-up.
    if (count > 0) {
        checkConnection(d);
        glxConfig(d, visuals[0], GLX_USE_GL);
        startFrameClockEarly();
    }
    int best = -1;
    std::optional<VisualRank> bestRank;
    for (int i = 0; i < count; ++i) {
        if (!usableForGl(d, visuals[i])) continue;
        VisualRank rank(d, visuals[i], screenDepth, screenColourBits);
        if (best < 0 || rank.beats(*bestRank)) {
            best = i;
            bestRank = rank;
        }
    }
    if (best >= 0) {
        s.visual = visuals[best];
        s.visualHasGl = true;
    } else {
        // No GLX: windows still work, pixel formats will all be refused.
        s.visual.visual = screenVisual;
        s.visual.visualid = XVisualIDFromVisual(screenVisual);
        s.visual.depth = screenDepth;
        s.visual.screen = s.screen;
    }
    if (visuals) XFree(visuals);
    s.colormap = XCreateColormap(d, s.root, s.visual.visual, AllocNone);
}

void releaseGl(X11State& s) {
    if (!s.display) return;
    if (s.currentContext) glXMakeCurrent(s.display, None, nullptr);
    s.currentContext = 0;
    s.currentDrawable = None;
    for (auto& [id, context] : s.contexts) glXDestroyContext(s.display, context);
    s.contexts.clear();
}

// A context left current on a destroyed window makes Mesa's software renderer
// size its buffers from a failed geometry query, which can stall a frame for
// seconds; once the window is known to be gone, nothing is current any more.
void dropContextOf(X11State& s, Window w) {
    if (!s.display || !s.currentContext || s.currentDrawable != w) return;
    glXMakeCurrent(s.display, None, nullptr);
    s.currentContext = 0;
    s.currentDrawable = None;
}

DeviceContext X11Platform::getDC(WindowHandle w) { return w; }

int X11Platform::choosePixelFormat(DeviceContext dc, const PixelFormatDescriptor& pfd) {
    X11State& s = *s_;
    if (!s.live(dc)) return 0;
    if (!s.visualHasGl) {
        sayNoGl("the server has no GLX");
        return 0;
    }
    Display* d = s.display;
    const bool rgba = glxConfig(d, s.visual, GLX_RGBA) != 0;
    if ((pfd.iPixelType == PFD_TYPE_RGBA) != rgba) return 0;
    if ((pfd.dwFlags & PFD_DOUBLEBUFFER) && !glxConfig(d, s.visual, GLX_DOUBLEBUFFER)) return 0;
    if ((pfd.dwFlags & PFD_SUPPORT_OPENGL) && !glxConfig(d, s.visual, GLX_USE_GL)) return 0;
    // PFD_DRAW_TO_WINDOW always holds: the visual is the window's own.
    return static_cast<int>(s.visual.visualid);
}

bool X11Platform::setPixelFormat(DeviceContext dc, int format, const PixelFormatDescriptor&) {
    X11State& s = *s_;
    return s.live(dc) && s.visualHasGl && format != 0 && static_cast<VisualID>(format) == s.visual.visualid;
}

GLContextHandle X11Platform::createContext(DeviceContext dc) {
    X11State& s = *s_;
    geometryGuardLinked();
    if (!s.live(dc) || !s.visualHasGl) return 0;
    checkConnection(s.display);
    GLXContext context = glXCreateContext(s.display, &s.visual, nullptr, True);
    if (!context) {
        sayNoGl("no GL context could be made: no working GL driver");
        return 0;
    }
    const GLContextHandle id = s.nextContext++;
    s.contexts[id] = context;
    return id;
}

bool X11Platform::makeCurrent(DeviceContext dc, GLContextHandle context) {
    X11State& s = *s_;
    if (!s.display || s.lost) return false;
    if (context == 0) {
        if (!glXMakeCurrent(s.display, None, nullptr)) return false;
        s.currentContext = 0;
        s.currentDrawable = None;
        return true;
    }
    WindowRecord* r = s.live(dc);
    auto it = s.contexts.find(context);
    if (!r || it == s.contexts.end()) return false;
    checkConnection(s.display);
    if (!glXMakeCurrent(s.display, toWindow(dc), it->second)) {
        sayNoGl("its GL context cannot draw on the window");
        return false;
    }
    r->contextBound = true;
    s.currentContext = context;
    s.currentDrawable = toWindow(dc);
    setSwapInterval(s, toWindow(dc), *r);
    return true;
}

bool X11Platform::deleteContext(GLContextHandle context) {
    X11State& s = *s_;
    auto it = s.contexts.find(context);
    if (!s.display || s.lost || it == s.contexts.end()) return false;
    if (s.currentContext == context) {
        glXMakeCurrent(s.display, None, nullptr);
        s.currentContext = 0;
        s.currentDrawable = None;
    }
    glXDestroyContext(s.display, it->second);
    s.contexts.erase(it);
    return true;
}

// Finished, so that the frame costs what a shown one does, and never handed over.
void X11Platform::keepFrameBack(DeviceContext dc) {
    const WindowRecord* r = s_->live(dc);
    if (r && r->contextBound && s_->currentDrawable == toWindow(dc)) glFlush();
}

DisplayTiming X11Platform::displayTiming(DeviceContext dc) {
    WindowRecord* r = s_->live(dc);
    if (!r || !s_->display) return DisplayTiming{.drawable = false};
    DisplayTiming timing = swapTimingOf(*s_, toWindow(dc), *r);
    if (sessionDisplayOff()) timing.on = false;
    return timing;
}

bool X11Platform::swapBuffers(DeviceContext dc) {
    X11State& s = *s_;
    WindowRecord* r = s.live(dc);
    if (!r || !r->contextBound) return false;
    const std::int64_t called = pacingClockMicros();
    const std::int64_t mscBefore = displayCounter(s, toWindow(dc)).msc;
    glXSwapBuffers(s.display, toWindow(dc));
    noteSwap(*r, called, mscBefore);
    return true;
}

}  // namespace platform::x11
