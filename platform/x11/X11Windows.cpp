// Window creation, geometry, parenting and window procedures.
#include <algorithm>

#include "platform/x11/X11Platform.h"
#include "platform/x11/X11State.h"

namespace platform::x11 {
namespace {

constexpr std::chrono::milliseconds kMapWait{500};

constexpr long kEventMask = KeyPressMask | KeyReleaseMask | PointerMotionMask | ButtonPressMask | ButtonReleaseMask |
                            StructureNotifyMask | ExposureMask | FocusChangeMask;

std::int32_t defaultWindowProc(WindowHandle, std::uint32_t, std::int32_t, std::int32_t) { return 0; }

// X has no windows of 0 pixels: one asked to be that small is kept at 1 but
// left unmapped, so that it shows nothing, as a window of no size would.
bool hasNoSize(const WindowRecord& r) { return r.zeroWidth || r.zeroHeight; }

void mapShown(X11State& s, Window window, WindowRecord& r) {
    if (hasNoSize(r)) return;
    if (r.topLevel) {
        requestFullscreenIfCovering(s, window, r);
        if (!r.shown) writeWmStates(s, window, r);  // a window manager reads them at map time
        // Whatever monitors the manager leaves bare show black, not the
        // desktop, until what it gave has been judged.
        if (r.coverAll && !r.shown) raiseVeil(s, r);
    }
    if (r.raiseOnMap) XMapRaised(s.display, window);
    else XMapWindow(s.display, window);
    r.shown = true;
}

void unmapHidden(X11State& s, Window window, WindowRecord& r) {
    // A top-level window is withdrawn so a window manager forgets it too.
    if (r.topLevel) XWithdrawWindow(s.display, window, s.screen);
    else XUnmapWindow(s.display, window);
    r.shown = false;
    r.keyboardGrabbed = r.pointerGrabbed = false;  // the server ends a grab on an unmapped window
    dropVeil(s, r);
}

// The attributes of the window a handle names, as a host's window is looked
// at: false for 0, for one of ours already destroyed, for a root (no host's
// window) and for an id the server does not know.
bool namedWindow(X11State& s, WindowHandle w, XWindowAttributes& a) {
    const WindowRecord* r = s.find(w);
    return s.display && w && !(r && r->dead) && !s.isRoot(w) && XGetWindowAttributes(s.display, toWindow(w), &a);
}

// The size to report: 0 where 0 was asked, although X keeps such a window at 1.
Size reportedSize(const WindowRecord* r, int width, int height) {
    if (r && r->zeroWidth) width = 0;
    if (r && r->zeroHeight) height = 0;
    return {width, height};
}

}  // namespace

WindowHandle X11Platform::createWindow(WindowEvents* events, WindowHandle parent, int width, int height) {
    X11State& s = *s_;
    if (!s.display) return 0;
    if (parent) {
        const WindowRecord* p = s.find(parent);
        if (p && p->dead) return 0;
    }
    chooseVisual(s);
    XSetWindowAttributes attrs{};
    attrs.colormap = s.colormap;
    attrs.border_pixel = 0;      // an explicit border lets the window sit in a parent of another depth
    attrs.background_pixel = 0;  // black until the first frame is drawn
    attrs.event_mask = kEventMask;
    const Window parentWindow = parent ? toWindow(parent) : s.root;

    ErrorTrap trap(s.display);  // the parent may be another client's, and gone
    const Window w = XCreateWindow(s.display, parentWindow, 0, 0, static_cast<unsigned>(std::max(width, 1)),
                                   static_cast<unsigned>(std::max(height, 1)), 0, s.visual.depth, InputOutput,
                                   s.visual.visual, CWColormap | CWBorderPixel | CWBackPixel | CWEventMask, &attrs);
    if (trap.failed()) return 0;

    WindowRecord r;
    r.events = events;
    r.proc = defaultWindowProc;
    r.topLevel = parentWindow == s.root;
    r.zeroWidth = width <= 0;
    r.zeroHeight = height <= 0;
    r.width = std::max(width, 0);
    r.height = std::max(height, 0);
    r.knownWidth = std::max(width, 1);
    r.knownHeight = std::max(height, 1);
    if (r.topLevel) {
        XSetWMProtocols(s.display, w, &s.atoms.wmDeleteWindow, 1);
        XClassHint hint{const_cast<char*>("sparks"), const_cast<char*>("Sparks")};
        XSetClassHint(s.display, w, &hint);
    }
    auto& stored = s.windows[w] = r;
    if (s.cursorCount < 0) applyCursor(s, w, stored);
    XFlush(s.display);
    return toHandle(w);
}

void X11Platform::showWindow(WindowHandle w, bool visible) {
    X11State& s = *s_;
    WindowRecord* r = s.live(w);
    if (!r) return;
    const Window window = toWindow(w);
    // Only a window not mapped yet gets a MapNotify to wait for.
    const bool mapping = visible && !hasNoSize(*r) && isUnmapped(s, window);
    if (visible) mapShown(s, window, *r);
    else unmapHidden(s, window, *r);
    r->showWhenSized = visible && hasNoSize(*r);
    XFlush(s.display);
    // Frames drawn before the window is on screen are never seen; a window
    // manager may take a moment to map it, so wait, within reason.
    if (mapping) waitUntilMapped(s, window, kMapWait);
    // Judged even if the manager never maps it: then it covers nothing.
    if (visible) watchCoverage(*r);
}

void X11Platform::moveWindow(WindowHandle w, int left, int top, int width, int height) {
    X11State& s = *s_;
    WindowRecord* r = s.live(w);
    if (!r) return;
    r->left = left;
    r->top = top;
    r->width = std::max(width, 0);
    r->height = std::max(height, 0);
    r->zeroWidth = width <= 0;
    r->zeroHeight = height <= 0;
    const Window window = toWindow(w);
    if (r->topLevel) {
        // Marked as the user's choice, which window managers honour over their own placement.
        if (XSizeHints* hints = XAllocSizeHints()) {
            hints->flags = USPosition | USSize;
            hints->x = left;
            hints->y = top;
            hints->width = std::max(width, 1);
            hints->height = std::max(height, 1);
            XSetWMNormalHints(s.display, window, hints);
            XFree(hints);
        }
    }
    r->resizeSerial = NextRequest(s.display);
    XMoveResizeWindow(s.display, window, left, top, static_cast<unsigned>(std::max(width, 1)),
                      static_cast<unsigned>(std::max(height, 1)));
    // Shown and sized go together: losing its size hides it, getting one back shows it.
    if (r->shown && hasNoSize(*r)) {
        unmapHidden(s, window, *r);
        r->showWhenSized = true;
    } else if (r->showWhenSized && !hasNoSize(*r)) {
        mapShown(s, window, *r);
        r->showWhenSized = false;
    }
    XFlush(s.display);
}

Size X11Platform::clientSize(WindowHandle w) {
    X11State& s = *s_;
    const WindowRecord* r = s.find(w);
    XWindowAttributes a{};
    if (!s.display || !w || (r && r->dead) || !XGetWindowAttributes(s.display, toWindow(w), &a)) return {};
    return reportedSize(r, a.width, a.height);
}

bool X11Platform::getClientRect(WindowHandle w, Rect& rect) {
    XWindowAttributes a{};
    if (!namedWindow(*s_, w, a)) return false;
    const Size size = reportedSize(s_->find(w), a.width, a.height);
    rect = Rect{0, 0, size.width, size.height};
    return true;
}

bool X11Platform::isWindow(WindowHandle w) {
    XWindowAttributes a{};
    return namedWindow(*s_, w, a);
}

bool X11Platform::isDesktopWindow(WindowHandle w) { return s_->isRoot(w); }

WindowHandle X11Platform::setParent(WindowHandle child, WindowHandle newParent) {
    X11State& s = *s_;
    WindowRecord* r = s.find(child);
    if (!s.display || !child || (r && r->dead)) return 0;
    // The root named as a parent is no window; 0 means the desktop, which
    // makes the child a top-level window.
    if (s.isRoot(newParent)) return 0;
    const Window window = toWindow(child);
    const Window parentWindow = newParent ? toWindow(newParent) : s.root;

    ErrorTrap trap(s.display);
    Window rootReturn = None, oldParent = None;
    Window* children = nullptr;
    unsigned count = 0;
    XWindowAttributes a{};
    if (!XQueryTree(s.display, window, &rootReturn, &oldParent, &children, &count)) return 0;
    if (children) XFree(children);
    if (!XGetWindowAttributes(s.display, window, &a)) return 0;
    XReparentWindow(s.display, window, parentWindow, a.x, a.y);
    if (trap.failed()) return 0;
    if (r) r->topLevel = parentWindow == s.root;
    return toHandle(oldParent);
}

WndProc X11Platform::setWindowProc(WindowHandle w, WndProc proc) {
    WindowRecord* r = s_->find(w);
    if (!r) return nullptr;
    WndProc previous = r->proc;
    r->proc = proc;
    return previous;
}

std::int32_t X11Platform::callWindowProc(WndProc proc, WindowHandle w, std::uint32_t msg, std::int32_t wParam,
                                         std::int32_t lParam) {
    return proc ? proc(w, msg, wParam, lParam) : 0;
}

}  // namespace platform::x11
