// What the window manager is told: title, decorations, stacking, full screen,
// minimised state. With no window manager running, stacking and focus are ours
// to handle.
#include <X11/Xatom.h>

#include <algorithm>
#include <string>

#include "platform/x11/X11Platform.h"
#include "platform/x11/X11State.h"

namespace platform::x11 {
namespace {

constexpr long kNetWmStateAdd = 1;
constexpr long kSourceApplication = 1;
constexpr long kMotifHintsDecorations = 1L << 1;

Window readWindowProperty(Display* d, Window w, Atom property) {
    std::vector<long> values;
    if (!readProperty(d, w, property, XA_WINDOW, nullptr, &values) || values.empty()) return None;
    return static_cast<Window>(values[0]);
}

bool hasWindowManager(X11State& s) {
    // A running window manager names a check window that names itself; a
    // stale root property left by one that died names a window that is gone
    // (the read fails, its error recorded and ignored).
    const Window check = readWindowProperty(s.display, s.root, s.atoms.netSupportingWmCheck);
    return check != None && readWindowProperty(s.display, check, s.atoms.netSupportingWmCheck) == check;
}

// A borderless top-level window over the whole root: the saver's full-screen window.
bool coversRoot(X11State& s, const WindowRecord& r) {
    if (!r.topLevel || !r.borderless) return false;
    XWindowAttributes screen{};
    if (!XGetWindowAttributes(s.display, s.root, &screen)) return false;
    return r.left <= 0 && r.top <= 0 && r.left + r.width >= screen.width && r.top + r.height >= screen.height;
}

// A manager that cannot be asked for every monitor gives a full-screen window
// one of them, and leaves the others showing the desktop and taking the input.
bool managerWouldLeaveMonitorsBare(X11State& s) {
    return !managerSupports(s, s.atoms.netWmFullscreenMonitors) && listMonitors(s).size() > 1;
}

void addWmState(X11State& s, Window w, WindowRecord& r, Atom state) {
    if (std::find(r.wmStates.begin(), r.wmStates.end(), state) == r.wmStates.end()) r.wmStates.push_back(state);
    if (!r.shown) {
        writeWmStates(s, w, r);
        return;
    }
    // Once mapped, the window manager owns the property; ask it instead.
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = s.atoms.netWmState;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = kNetWmStateAdd;
    ev.xclient.data.l[1] = static_cast<long>(state);
    ev.xclient.data.l[2] = 0;
    ev.xclient.data.l[3] = kSourceApplication;
    XSendEvent(s.display, s.root, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
}

// Latin-1 text for WM_NAME's STRING type; false when the title does not fit it.
bool utf8ToLatin1(const std::string& utf8, std::string& latin1) {
    latin1.clear();
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            latin1 += static_cast<char>(c);
        } else if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size() &&
                   (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80) {
            latin1 += static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F));
            ++i;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

bool managerCheckIsStale(Display* display) {
    const Window root = DefaultRootWindow(display);
    const Atom checkAtom = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (checkAtom == None) return false;  // no manager ever ran here
    const Window check = readWindowProperty(display, root, checkAtom);
    if (check == None) return false;
    ErrorTrap trap(display);
    XWindowAttributes attributes{};
    return !XGetWindowAttributes(display, check, &attributes) && trap.failed();
}

void writeWmStates(X11State& s, Window w, const WindowRecord& r) {
    if (r.wmStates.empty()) return;
    std::vector<long> values(r.wmStates.begin(), r.wmStates.end());
    XChangeProperty(s.display, w, s.atoms.netWmState, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(values.data()), static_cast<int>(values.size()));
}

void requestFullscreenIfCovering(X11State& s, Window w, WindowRecord& r) {
    // A window kept above by itself is no business of the manager's.
    if (r.raiseOnMap || !coversRoot(s, r) || !hasWindowManager(s)) return;
    // Without this a window manager may keep panels above a merely screen-sized window.
    addWmState(s, w, r, s.atoms.netWmStateFullscreen);
    // Full screen is one monitor to a manager; where it can be told which
    // monitors bound the window, it is told, once it has mapped the window.
    r.spanMonitors = managerSupports(s, s.atoms.netWmFullscreenMonitors);
    if (r.spanMonitors && r.shown) spanAllMonitors(s, w);
    // Whatever it was asked, what it gives is looked at (X11Coverage.cpp);
    // with one monitor, full screen is all there is to give.
    r.coverAll = listMonitors(s).size() > 1;
    watchCoverage(r);
}

void raiseAndFocus(X11State& s, Window w) {
    XRaiseWindow(s.display, w);
    XSetInputFocus(s.display, w, RevertToParent, CurrentTime);
    XFlush(s.display);
}

bool X11Platform::setTopmost(WindowHandle w) {
    X11State& s = *s_;
    gtk::DialogService* dialogService = dialogs().loaded();
    if (dialogService && dialogService->setTopmost(w)) return true;  // the dialog's own toolkit keeps it above
    WindowRecord* r = s.live(w);
    if (!r) return false;
    const Window window = toWindow(w);
    r->topmost = true;
    if (!r->topLevel) {
        XRaiseWindow(s.display, window);  // topmost among its siblings is all a child can be
    } else if (hasWindowManager(s) && !(coversRoot(s, *r) && managerWouldLeaveMonitorsBare(s))) {
        addWmState(s, window, *r, s.atoms.netWmStateAbove);
    } else {
        // Nobody else will stack or focus it, or the manager would keep it to one
        // monitor of several: bypass redirection (takes effect at the next map),
        // raise it when mapped, and take the keyboard once it is viewable.
        XSetWindowAttributes attrs{};
        attrs.override_redirect = True;
        XChangeWindowAttributes(s.display, window, CWOverrideRedirect, &attrs);
        if (hasWindowManager(s) && !r->shown) {
            // A manager still busy may not have passed on the size asked before,
            // and may drop it now; asked again, it goes straight to the server.
            r->resizeSerial = NextRequest(s.display);
            XMoveResizeWindow(s.display, window, r->left, r->top, static_cast<unsigned>(std::max(r->width, 1)),
                              static_cast<unsigned>(std::max(r->height, 1)));
        }
        r->raiseOnMap = true;
        r->grabInput = hasWindowManager(s);  // whose focus and key bindings would otherwise compete
        if (r->shown) raiseAndFocus(s, window);
    }
    XFlush(s.display);
    return true;
}

void X11Platform::setTitle(WindowHandle w, const std::string& title) {
    X11State& s = *s_;
    const WindowRecord* r = s.live(w);
    if (!r) return;
    if (r->topLevel) echoStatus(title);
    const Window window = toWindow(w);
    std::string latin1;
    // WM_NAME is Latin-1 by definition; titles beyond it go as UTF-8, which
    // window managers accept there too.
    const bool fits = utf8ToLatin1(title, latin1);
    const std::string& legacy = fits ? latin1 : title;
    XChangeProperty(s.display, window, XA_WM_NAME, fits ? XA_STRING : s.atoms.utf8String, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(legacy.data()), static_cast<int>(legacy.size()));
    XChangeProperty(s.display, window, s.atoms.netWmName, s.atoms.utf8String, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
    XFlush(s.display);
}

void X11Platform::setBorderless(WindowHandle w) {
    X11State& s = *s_;
    WindowRecord* r = s.live(w);
    if (!r) return;
    r->borderless = true;
    // flags, functions, decorations, input mode, status
    const long hints[5] = {kMotifHintsDecorations, 0, 0, 0, 0};
    XChangeProperty(s.display, toWindow(w), s.atoms.motifWmHints, s.atoms.motifWmHints, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(hints), 5);
    XFlush(s.display);
}

bool X11Platform::isMinimised(WindowHandle w) {
    X11State& s = *s_;
    const WindowRecord* r = s.find(w);
    if (!s.display || !w || (r && r->dead)) return false;
    std::vector<long> state;
    return readProperty(s.display, toWindow(w), s.atoms.wmState, s.atoms.wmState, nullptr, &state) && !state.empty() &&
           state[0] == IconicState;
}

void X11Platform::setWindowStateNormal(WindowHandle w) {
    X11State& s = *s_;
    if (!s.live(w)) return;
    const Window window = toWindow(w);
    // The next map starts normal, and an iconic window is restored by mapping it.
    XWMHints* hints = XGetWMHints(s.display, window);
    if (!hints) hints = XAllocWMHints();
    if (hints) {
        hints->flags |= StateHint;
        hints->initial_state = NormalState;
        XSetWMHints(s.display, window, hints);
        XFree(hints);
    }
    if (isMinimised(w)) XMapWindow(s.display, window);
    XFlush(s.display);
}

}  // namespace platform::x11
