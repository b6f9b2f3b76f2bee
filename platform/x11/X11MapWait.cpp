// Waiting for the server (or a window manager) to map a window, so that the
// frame drawn next is one a person can see rather than one drawn into a
// window that is not on screen yet.
#include <poll.h>

#include "platform/x11/X11State.h"

namespace platform::x11 {
namespace {

struct MapSearch {
    Window window;
    bool found;
};

// Looks at every queued event and takes none, so the pump still sees them all in order.
Bool noteMap(Display*, XEvent* event, XPointer arg) {
    auto* search = reinterpret_cast<MapSearch*>(arg);
    if (event->type == MapNotify && event->xmap.event == search->window && event->xmap.window == search->window)
        search->found = true;
    return False;
}

}  // namespace

bool isUnmapped(X11State& s, Window w) {
    XWindowAttributes a{};
    return XGetWindowAttributes(s.display, w, &a) && a.map_state == IsUnmapped;
}

bool waitUntilMapped(X11State& s, Window w, std::chrono::milliseconds limit) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + limit;
    for (;;) {
        MapSearch search{w, false};
        XEvent unused;
        XCheckIfEvent(s.display, &unused, noteMap, reinterpret_cast<XPointer>(&search));  // also reads what has arrived
        if (search.found) return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd connection{ConnectionNumber(s.display), POLLIN, 0};
        poll(&connection, 1, static_cast<int>(left));
    }
}

}  // namespace platform::x11
