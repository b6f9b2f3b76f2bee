// A full-screen window must cover every monitor. A window manager asked for
// full screen (and, where it lists the hint, for every monitor) may still keep
// the window to one of them, and leave the others showing the desktop and
// taking the input. So what it made of the window is looked at once it has
// settled; short of every monitor, the window is taken from the manager and
// put over the whole root past it, as with no manager at all.
#include <poll.h>

#include <algorithm>

#include "platform/x11/X11State.h"

namespace platform::x11 {
namespace {

using Clock = std::chrono::steady_clock;

// A manager answers a map and a full-screen request with a few geometry
// changes in a row; it has settled when none has come for this long.
constexpr std::chrono::milliseconds kSettle{500};
// And is judged by then even if it keeps moving the window.
constexpr std::chrono::milliseconds kSettleAtMost{2000};
// How long a manager may take to let go of a withdrawn window.
constexpr std::chrono::milliseconds kReleaseWait{1000};

bool coversEveryMonitor(X11State& s, Window w) {
    XWindowAttributes a{};
    Window child = None;
    int left = 0, top = 0;
    if (!XGetWindowAttributes(s.display, w, &a) || a.map_state != IsViewable ||
        !XTranslateCoordinates(s.display, w, s.root, 0, 0, &left, &top, &child))
        return false;
    std::vector<Rect> monitors = listMonitors(s);
    if (monitors.empty()) {
        XWindowAttributes root{};
        if (!XGetWindowAttributes(s.display, s.root, &root)) return false;
        monitors.push_back(Rect{0, 0, root.width, root.height});
    }
    return std::all_of(monitors.begin(), monitors.end(), [&](const Rect& m) {
        return m.left >= left && m.top >= top && m.right <= left + a.width && m.bottom <= top + a.height;
    });
}

// A withdrawn window is the manager's until it has put it back on the root.
bool releasedByManager(X11State& s, Window w) {
    Window rootReturn = None, parent = None;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(s.display, w, &rootReturn, &parent, &children, &count)) return true;  // gone: nothing to wait for
    if (children) XFree(children);
    return parent == s.root && isUnmapped(s, w);
}

void waitUntilReleased(X11State& s, Window w) {
    const auto deadline = Clock::now() + kReleaseWait;
    while (!releasedByManager(s, w) && Clock::now() < deadline) poll(nullptr, 0, 5);
}

// Withdraws the window from the manager and maps it again, bypassing
// redirection, over the whole root. The veil, raised again, hides the moment
// in between, so the desktop never shows where the window was.
void takeFromManager(X11State& s, Window w, WindowRecord& r) {
    r.coverAll = false;
    r.spanMonitors = false;
    r.coverCheckAt = r.coverCheckLatest = {};
    r.raiseOnMap = true;
    r.grabInput = true;
    r.keyboardGrabbed = r.pointerGrabbed = false;  // a grab ends when its window is unmapped

    raiseVeil(s, r);
    XWithdrawWindow(s.display, w, s.screen);
    XFlush(s.display);
    waitUntilReleased(s, w);

    XSetWindowAttributes attrs{};
    attrs.override_redirect = True;
    XChangeWindowAttributes(s.display, w, CWOverrideRedirect, &attrs);
    r.resizeSerial = NextRequest(s.display);
    XMoveResizeWindow(s.display, w, r.left, r.top, static_cast<unsigned>(std::max(r.width, 1)),
                      static_cast<unsigned>(std::max(r.height, 1)));
    XMapRaised(s.display, w);
    dropVeil(s, r);  // under the window now, so nothing shows through
    XFlush(s.display);
}

}  // namespace

void raiseVeil(X11State& s, WindowRecord& r) {
    if (r.veil == None) {
        XWindowAttributes root{};
        XGetWindowAttributes(s.display, s.root, &root);
        XSetWindowAttributes attrs{};
        attrs.override_redirect = True;
        attrs.background_pixel = BlackPixel(s.display, s.screen);
        r.veil = XCreateWindow(s.display, s.root, 0, 0, static_cast<unsigned>(std::max(root.width, 1)),
                               static_cast<unsigned>(std::max(root.height, 1)), 0, CopyFromParent, InputOutput,
                               CopyFromParent, CWOverrideRedirect | CWBackPixel, &attrs);
        applyCursor(s, r.veil, r);  // the window's pointer, hidden with it
    }
    XMapRaised(s.display, r.veil);
}

void dropVeil(X11State& s, WindowRecord& r) {
    if (r.veil == None) return;
    XDestroyWindow(s.display, r.veil);
    r.veil = None;
}

void keepTakenWindowMapped(X11State& s, Window w) {
    const WindowRecord* r = s.live(toHandle(w));
    // Shown as we asked, kept above a running manager by ourselves, and no
    // longer in the manager's hands: nobody else will map it.
    if (!r || !r->shown || !r->raiseOnMap || !r->grabInput || !releasedByManager(s, w)) return;
    XMapRaised(s.display, w);
    XFlush(s.display);
}

void watchCoverage(WindowRecord& r) {
    if (!r.coverAll) return;
    const auto now = Clock::now();
    if (r.coverCheckLatest == Clock::time_point{}) r.coverCheckLatest = now + kSettleAtMost;
    r.coverCheckAt = std::min(now + kSettle, r.coverCheckLatest);
}

void judgeCoverage(X11State& s) {
    const auto now = Clock::now();
    for (auto& [w, r] : s.windows) {
        if (r.dead || !r.coverAll || r.coverCheckAt == Clock::time_point{} || now < r.coverCheckAt) continue;
        r.coverCheckAt = r.coverCheckLatest = {};
        // Still watched afterwards: a manager that shrinks it later is found out then.
        if (!coversEveryMonitor(s, w)) takeFromManager(s, w, r);
        else dropVeil(s, r);
    }
}

void takeInput(X11State& s, Window w, WindowRecord& r) {
    if (!r.grabInput) return;
    // Not the manager's window, so not its focus to give: without the grabs a
    // manager's focus and key bindings could keep input from the saver. One
    // that fails (not viewable yet, held by another) is tried at the next pump.
    if (!r.keyboardGrabbed)
        r.keyboardGrabbed =
            XGrabKeyboard(s.display, w, False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
    if (!r.pointerGrabbed)
        r.pointerGrabbed = XGrabPointer(s.display, w, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                                        GrabModeAsync, GrabModeAsync, None, None, CurrentTime) == GrabSuccess;
}

}  // namespace platform::x11
