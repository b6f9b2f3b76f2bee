// Opening and closing the connection, and the per-window bookkeeping.
#include "platform/x11/X11Platform.h"

#include <GL/glx.h>
#include <X11/Xresource.h>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/x11/X11State.h"

namespace platform::x11 {
namespace {

void closeConnection(X11State& s) {
    finishFrameClockStart();  // GLUT must not be starting while the program ends
    if (!s.display) return;
    if (!s.lost) {
        releaseGl(s);
        releaseCursors(s);
        if (s.colormap != None) XFreeColormap(s.display, s.colormap);
    }
    XCloseDisplay(s.display);
    s.display = nullptr;
}

void internAtoms(X11State& s) {
    const char* names[] = {"WM_PROTOCOLS",
                           "WM_DELETE_WINDOW",
                           "WM_STATE",
                           "UTF8_STRING",
                           "_NET_WM_NAME",
                           "_NET_WM_STATE",
                           "_NET_WM_STATE_ABOVE",
                           "_NET_WM_STATE_FULLSCREEN",
                           "_NET_SUPPORTING_WM_CHECK",
                           "_MOTIF_WM_HINTS",
                           "_NET_SUPPORTED",
                           "_NET_WM_FULLSCREEN_MONITORS"};
    constexpr int count = sizeof names / sizeof names[0];
    Atom atoms[count] = {};
    // One call interns the whole list rather than waiting on the server for each name. False
    // creates an atom nobody has interned yet, so a name the window manager doesn't know still
    // gets a valid atom.
    XInternAtoms(s.display, const_cast<char**>(names), count, False, atoms);
    // Filled by position: the order of names must match the fields of Atoms. Swapping two entries
    // would compile and silently send the wrong atom.
    s.atoms = {atoms[0], atoms[1], atoms[2], atoms[3], atoms[4],  atoms[5],
               atoms[6], atoms[7], atoms[8], atoms[9], atoms[10], atoms[11]};
}

// XOpenDisplay waits for the server's answer to the connection's set-up as
// long as it takes, and a server that accepts and never answers (hung, or a
// stand-in) would hold the start for good. It runs on a thread of its own,
// waited for this long; past it, that thread is left behind, stuck, and the
// program ends. Stop signals still end the program at once meanwhile: no pump
// runs yet.
constexpr std::chrono::seconds kSetupAnswerLimit{5};

struct PendingOpen {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    Display* display = nullptr;
};

// The display, nullptr where it could not be opened; `answered` false when
// the server gave no answer within the limit.
Display* openDisplayWithin(std::chrono::seconds limit, bool& answered) {
    auto pending = std::make_shared<PendingOpen>();
    std::thread opener([pending] {
        Display* display = XOpenDisplay(nullptr);
        std::lock_guard<std::mutex> lock(pending->mutex);
        pending->display = display;
        pending->finished = true;
        pending->done.notify_all();
    });
    std::unique_lock<std::mutex> lock(pending->mutex);
    answered = pending->done.wait_for(lock, limit, [&] { return pending->finished; });
    lock.unlock();
    if (!answered) {
        opener.detach();
        return nullptr;
    }
    opener.join();
    return pending->display;
}

std::string displayName() {
    const char* name = std::getenv("DISPLAY");
    return name ? name : "";
}

}  // namespace

WindowRecord* X11State::find(WindowHandle w) {
    auto it = windows.find(toWindow(w));
    return it == windows.end() ? nullptr : &it->second;
}

// closeConnection leaves the records in place, so display is tested too: once the connection is
// closed, find still returns a record but this returns nullptr.
WindowRecord* X11State::live(WindowHandle w) {
    WindowRecord* r = find(w);
    return r && !r->dead && display ? r : nullptr;
}

// Checks the root of every screen, not just s.root, since a handle may name the root of a screen
// other than the default.
bool X11State::isRoot(WindowHandle w) const {
    if (!display) return false;
    for (int i = 0; i < ScreenCount(display); ++i)
        if (RootWindow(display, i) == toWindow(w)) return true;
    return false;
}

std::unique_ptr<Platform> openX11Platform(std::string& error, bool statusEcho) {
    XInitThreads();  // GLUT may start on a thread of its own (X11Clock.cpp)
    installErrorHandlers();
    XrmInitialize();
    bool answered = true;
    Display* display = openDisplayWithin(kSetupAnswerLimit, answered);
    if (!display) {
        const std::string name = displayName();
        if (!answered)
            error = "sparks: the X display '" + name + "' did not answer within " +
                    std::to_string(kSetupAnswerLimit.count()) + " s";
        else
            error = !name.empty() ? "sparks: cannot open X display '" + name + "'"
                                  : std::string("sparks: cannot open X display (DISPLAY is not set)");
        return nullptr;
    }
    auto state = std::make_unique<X11State>();
    state->display = display;
    state->screen = DefaultScreen(display);
    state->root = RootWindow(display, state->screen);
    internAtoms(*state);
    watchForLostDisplay(display);
    int errorBase = 0, eventBase = 0;
    checkConnection(display);
    prepareFrameClock(display, glXQueryExtension(display, &errorBase, &eventBase));
    return std::unique_ptr<Platform>(new X11Platform(std::move(state), statusEcho));
}

std::unique_ptr<Platform> connect(const StartRequest& start, std::string& error) {
    auto platform = openX11Platform(error, start.statusEcho);
    setProgramName(start.programName.c_str());
    return platform;
}

}  // namespace platform::x11

namespace platform::x11 {

X11Platform::X11Platform(std::unique_ptr<X11State> state, bool statusEcho)
    : PosixPlatform(statusEcho), s_(std::move(state)) {
    s_->owner = this;
    whenConnectionLost(
        [](void* platform) {
            auto* self = static_cast<X11Platform*>(platform);
            self->s_->lost = true;
            self->requestEnd(1);
        },
        this);
}

X11Platform::~X11Platform() {
    whenConnectionLost(nullptr, nullptr);
    closeConnection(*s_);
}

void X11Platform::releaseConnection() { closeConnection(*s_); }

// The map is unordered, so the lowest window id decides and the answer doesn't depend on hash
// order: of live top-level windows 12 and 7, 7 is chosen.
WindowEvents* X11Platform::mainWindowEvents() {
    X11State& s = *s_;
    WindowEvents* first = nullptr;
    Window firstWindow = None;
    for (auto& [window, record] : s.windows)
        if (record.topLevel && record.events && s.live(toHandle(window)) && (!first || window < firstWindow)) {
            first = record.events;
            firstWindow = window;
        }
    return first;
}

}  // namespace platform::x11
