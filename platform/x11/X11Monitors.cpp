// Monitors, and asking a window manager to spread a full-screen window over
// all of them. The manager names monitors by their place in the Xinerama list,
// so that list is the one read here: on a server with RandR it is the RandR
// monitors (the primary first), and a server with real Xinerama has no other.
#include "platform/x11/X11Monitors.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xinerama.h>

#include <algorithm>

#include "platform/x11/X11State.h"

namespace platform::x11 {
namespace {

constexpr long kSourceApplication = 1;

}  // namespace

std::optional<MonitorEdges> outermostMonitors(const std::vector<Rect>& monitors) {
    std::optional<MonitorEdges> edges;
    std::optional<Rect> bounds;
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        const Rect& m = monitors[i];
        if (m.right <= m.left || m.bottom <= m.top) continue;
        const long index = static_cast<long>(i);
        if (!edges) {
            edges = MonitorEdges{index, index, index, index};
            bounds = m;
            continue;
        }
        // Strictly beyond, so that the first of equals keeps the edge.
        if (m.top < bounds->top) {
            edges->top = index;
            bounds->top = m.top;
        }
        if (m.bottom > bounds->bottom) {
            edges->bottom = index;
            bounds->bottom = m.bottom;
        }
        if (m.left < bounds->left) {
            edges->left = index;
            bounds->left = m.left;
        }
        if (m.right > bounds->right) {
            edges->right = index;
            bounds->right = m.right;
        }
    }
    return edges;
}

std::vector<Rect> listMonitors(X11State& s) {
    std::vector<Rect> monitors;
    int eventBase = 0, errorBase = 0, count = 0;
    if (!XineramaQueryExtension(s.display, &eventBase, &errorBase) || !XineramaIsActive(s.display)) return monitors;
    XineramaScreenInfo* screens = XineramaQueryScreens(s.display, &count);
    if (!screens) return monitors;
    for (int i = 0; i < count; ++i)
        monitors.push_back(Rect{screens[i].x_org, screens[i].y_org, screens[i].x_org + screens[i].width,
                                screens[i].y_org + screens[i].height});
    XFree(screens);
    return monitors;
}

bool managerSupports(X11State& s, Atom hint) {
    std::vector<long> supported;
    if (!readProperty(s.display, s.root, s.atoms.netSupported, XA_ATOM, nullptr, &supported)) return false;
    return std::find(supported.begin(), supported.end(), static_cast<long>(hint)) != supported.end();
}

bool spanAllMonitors(X11State& s, Window w) {
    const std::vector<Rect> monitors = listMonitors(s);
    const std::optional<MonitorEdges> edges = outermostMonitors(monitors);
    if (monitors.size() < 2 || !edges) return false;
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = s.atoms.netWmFullscreenMonitors;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = edges->top;
    ev.xclient.data.l[1] = edges->bottom;
    ev.xclient.data.l[2] = edges->left;
    ev.xclient.data.l[3] = edges->right;
    ev.xclient.data.l[4] = kSourceApplication;
    XSendEvent(s.display, s.root, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    XFlush(s.display);
    return true;
}

}  // namespace platform::x11
