#pragma once
// Private to platform/x11: the connection state the X11*.cpp files share.
// It pulls in Xlib and GLX, so no header outside this folder may include it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <GL/glx.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Platform.h"
#include "platform/posix/WindowTimers.h"

namespace platform::x11 {

inline Window toWindow(WindowHandle w) { return static_cast<Window>(static_cast<std::uint32_t>(w)); }
inline WindowHandle toHandle(Window w) { return static_cast<WindowHandle>(static_cast<std::uint32_t>(w)); }

// X11SwapTiming.cpp: what the display tells of one window's frames.
struct SwapTiming {
    bool refreshAsked = false;
    int displayMilliHz = 0;              // from GLX_OML_sync_control or RandR; 0 where neither tells
    int measuredMilliHz = 0;             // from the swaps' own timing, where the display told none
    std::int64_t lastReturnMicros = -1;  // when the last swap returned, on the pacing clock
    std::int64_t mscBeforeLast = -1;     // GLX_OML_sync_control: the display's frame count just before it
    std::vector<std::int64_t> gaps;      // between swaps' returns, while the refresh is being measured
    std::vector<std::int64_t> waits;     // and the time those swaps took
};

struct WindowRecord {
    WindowEvents* events = nullptr;
    WndProc proc = nullptr;
    bool topLevel = false;
    bool dead = false;           // destroyed, by us or by someone else
    bool shown = false;          // as last asked through showWindow, and mapped
    bool showWhenSized = false;  // asked to show while of no size: mapped once it has one
    bool borderless = false;
    bool topmost = false;
    bool raiseOnMap = false;    // topmost with no window manager to keep it there
    bool spanMonitors = false;  // full screen: the window manager is asked, once it maps it, for every monitor
    bool coverAll = false;      // full screen under a manager on several monitors: taken from it unless it covers all
    bool grabInput = false;     // kept above a running manager by ourselves: keyboard and pointer grabbed once viewable
    bool keyboardGrabbed = false, pointerGrabbed = false;
    bool contextBound = false;  // a GL context has been made current on it
    bool swapIntervalSet = false;
    bool zeroWidth = false;  // X has no 0-pixel windows: 0 was asked, 1 is real
    bool zeroHeight = false;
    int left = 0, top = 0, width = 0, height = 0;  // geometry last asked
    int knownWidth = 0, knownHeight = 0;           // size last seen from the server
    unsigned long resizeSerial = 0;                // request number of our last resize
    std::vector<Atom> wmStates;                    // _NET_WM_STATE entries we asked for
    // coverAll: when what the manager made of the window is judged (each
    // change of its geometry puts that off a little, up to the latest time).
    std::chrono::steady_clock::time_point coverCheckAt{}, coverCheckLatest{};
    Window veil = None;     // coverAll: black over the desktop until the window is judged
    Cursor pointer = None;  // from setPointerStyle; None = inherit the default
    SwapTiming swaps;
};

struct Atoms {
    Atom wmProtocols, wmDeleteWindow, wmState, utf8String, netWmName, netWmState, netWmStateAbove, netWmStateFullscreen,
        netSupportingWmCheck, motifWmHints, netSupported, netWmFullscreenMonitors;
};

struct X11State {
    Display* display = nullptr;
    // The server went away: calls on the connection do nothing, and GL is
    // not released on it.
    bool lost = false;
    // The platform, whose end of the run, once requested, stops every
    // delivery to the windows' owners.
    const Platform* owner = nullptr;
    bool ending() const { return owner && owner->endRequested(); }
    int screen = 0;
    Window root = None;
    Atoms atoms{};

    bool visualChosen = false;
    bool visualHasGl = false;
    XVisualInfo visual{};
    Colormap colormap = None;

    std::unordered_map<Window, WindowRecord> windows;
    posix::WindowTimers timers;

    std::map<GLContextHandle, GLXContext> contexts;
    GLContextHandle nextContext = 1;
    GLContextHandle currentContext = 0;
    Window currentDrawable = None;

    // X11SwapTiming.cpp: the GLX extensions' entry points, looked up once,
    // and the display's power level, asked again after a while.
    struct {
        bool looked = false;
        void (*swapIntervalExt)(Display*, GLXDrawable, int) = nullptr;
        int (*swapIntervalMesa)(unsigned) = nullptr;
        Bool (*syncValues)(Display*, GLXDrawable, std::int64_t*, std::int64_t*, std::int64_t*) = nullptr;
        Bool (*mscRate)(Display*, GLXDrawable, std::int32_t*, std::int32_t*) = nullptr;
    } glxTiming;
    struct {
        bool asked = false, dpms = false, on = true;
        std::int64_t checkedMicros = 0;
    } power;

    int cursorCount = 0;
    Cursor blankCursor = None;
    std::map<unsigned, Cursor> fontCursors;

    WindowRecord* find(WindowHandle w);  // ours, dead or alive; nullptr otherwise
    WindowRecord* live(WindowHandle w);  // ours and not destroyed
    // A screen's root window. It is the desktop itself, never a window a
    // caller may name as a host: the services treat it as no window at all.
    bool isRoot(WindowHandle w) const;
};

// Sees whether the requests made while it is alive raised an X error. The error
// handler never stops the program, so this is the only way to learn of one.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* display);
    bool failed();  // waits for the server to answer everything asked so far
private:
    Display* display_;
    unsigned long start_;
};

// X11Errors.cpp. Before each phase of GLX work: ends the program, saying so,
// if the connection is lost. The GL library does not check every reply it
// waits for, so a dead server must be found out here, where it can be said.
void checkConnection(Display* display);
// Should the GL library fault on a reply that never came from a server now
// gone, ends the program with the lost-connection message and status 1, not a
// core dump; and makes Xlib return from the call that finds the connection
// lost, rather than end the program there.
void watchForLostDisplay(Display* display);
// Who hears of a lost connection (once its line is said): the platform, which
// asks for the end of the run with status 1.
void whenConnectionLost(void (*notice)(void*), void* data);
// Held around the layer's own Xlib calls that may find the connection lost
// and return from it (reading events, round trips of its own): there a lost
// connection asks for the end of the run. Found anywhere else (inside the GL
// library, which cannot carry on from it), it ends the program at once, as
// Xlib's handler must not return there.
struct LossReturns {
    LossReturns();
    ~LossReturns();
    LossReturns(const LossReturns&) = delete;
    LossReturns& operator=(const LossReturns&) = delete;
};

// X11Clock.cpp. Tells the frame clock the layer's connection and whether the
// display has GLX, which GLUT needs (openX11Platform calls it): GLUT's elapsed
// time is then the frame clock (posix/FrameClock.h).
void prepareFrameClock(Display* display, bool glxAvailable);

// X11WmHints.cpp. Whether the root still names the check window of a window
// manager that has gone: the window no longer exists.
bool managerCheckIsStale(Display* display);

// X11Gl.cpp
void chooseVisual(X11State& s);
void releaseGl(X11State& s);
void dropContextOf(X11State& s, Window w);
void geometryGuardLinked();  // X11GeometryGuard.cpp

// X11SwapTiming.cpp: the swap interval set to one refresh (after a context
// is first made current on w), each swap noted, and what the display tells.
void setSwapInterval(X11State& s, Window w, WindowRecord& r);
void noteSwap(WindowRecord& r, std::int64_t calledMicros, std::int64_t mscBefore);
struct DisplayCounter {
    std::int64_t msc = -1;  // refreshes counted by GLX_OML_sync_control; -1 without it
    std::int64_t ust = 0;   // when the last of them began, in microseconds
};
DisplayCounter displayCounter(X11State& s, Window w);
DisplayTiming swapTimingOf(X11State& s, Window w, WindowRecord& r);
// Whether the monitor is on (DPMS), asked again once the last answer is old:
// after 250 ms while it is on, 100 ms while it is off.
bool displayOn(X11State& s);

// X11Cursor.cpp
void applyCursor(X11State& s, Window w, const WindowRecord& r);
void releaseCursors(X11State& s);

// X11MapWait.cpp: whether the server has w unmapped now (one round trip), and
// waiting for w's MapNotify, which stays queued; false when `limit` passed first.
bool isUnmapped(X11State& s, Window w);
bool waitUntilMapped(X11State& s, Window w, std::chrono::milliseconds limit);

// X11WmHints.cpp
void requestFullscreenIfCovering(X11State& s, Window w, WindowRecord& r);
void writeWmStates(X11State& s, Window w, const WindowRecord& r);
void raiseAndFocus(X11State& s, Window w);
// X11Coverage.cpp: a full-screen window that a window manager may have left on
// fewer monitors than all. Its map and each change of its geometry (re)start
// the wait for the manager to settle; the pump then judges what it got and,
// short of every monitor, takes the window from the manager and puts it over
// the whole root itself. takeInput grabs keyboard and pointer for a window
// kept above a running manager by ourselves (grabInput), once it is viewable.
// raiseVeil maps, above everything, a black window over the whole root that
// hides the desktop while the manager works on the window; dropVeil ends it.
void raiseVeil(X11State& s, WindowRecord& r);
void dropVeil(X11State& s, WindowRecord& r);
void watchCoverage(WindowRecord& r);
// A window taken past a manager that was slow to let go of it may be unmapped
// by the manager afterwards, or handed back to the root unmapped: mapped again.
void keepTakenWindowMapped(X11State& s, Window w);
void judgeCoverage(X11State& s);
void takeInput(X11State& s, Window w, WindowRecord& r);

// X11Monitors.cpp: the monitors in the order window managers number them (none
// known: empty); whether the running manager lists a hint in _NET_SUPPORTED;
// and asking it to spread the full-screen window w over every monitor, false
// when there are fewer than two.
std::vector<Rect> listMonitors(X11State& s);
bool managerSupports(X11State& s, Atom hint);
bool spanAllMonitors(X11State& s, Window w);

// Reads a property as raw bytes (format 8) or longs (format 32); false when absent.
bool readProperty(Display* d, Window w, Atom property, Atom type, std::string* bytes, std::vector<long>* longs);

}  // namespace platform::x11
