// Finding a window by title among every client's top-level windows. A window
// manager wraps each client window in frames of its own, so a root child that
// is not itself a client window (no WM_STATE) is searched for the one inside.
#include <X11/Xatom.h>

#include "platform/x11/X11Platform.h"
#include "platform/x11/X11State.h"

namespace platform::x11 {
namespace {

std::vector<Window> childrenOf(Display* d, Window w) {
    Window root = None, parent = None;
    Window* children = nullptr;
    unsigned count = 0;
    std::vector<Window> result;
    if (XQueryTree(d, w, &root, &parent, &children, &count) && children) result.assign(children, children + count);
    if (children) XFree(children);
    return result;
}

bool isClientWindow(X11State& s, Window w) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool found = XGetWindowProperty(s.display, w, s.atoms.wmState, 0, 0, False, AnyPropertyType, &type, &format,
                                          &count, &after, &data) == Success &&
                       type != None;
    if (data) XFree(data);
    return found;
}

Window clientInside(X11State& s, Window frame) {
    for (Window child : childrenOf(s.display, frame)) {
        if (isClientWindow(s, child)) return child;
        if (Window inner = clientInside(s, child)) return inner;
    }
    return None;
}

bool equalIgnoringAsciiCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

bool titled(X11State& s, Window w, const std::string& title) {
    std::string name;
    if (readProperty(s.display, w, s.atoms.netWmName, s.atoms.utf8String, &name, nullptr) &&
        equalIgnoringAsciiCase(name, title))
        return true;
    return readProperty(s.display, w, XA_WM_NAME, AnyPropertyType, &name, nullptr) &&
           equalIgnoringAsciiCase(name, title);
}

}  // namespace

WindowHandle X11Platform::findWindow(const std::string& title) {
    X11State& s = *s_;
    if (!s.display) return 0;
    const std::vector<Window> topLevel = childrenOf(s.display, s.root);
    // Top of the stacking order first, as the most recently raised match is the one meant.
    for (auto it = topLevel.rbegin(); it != topLevel.rend(); ++it) {
        Window client = *it;
        if (!isClientWindow(s, client)) {
            // Unmanaged (unmapped, override-redirect, no window manager) windows are their own client.
            if (Window inner = clientInside(s, client)) client = inner;
        }
        if (titled(s, client, title)) return toHandle(client);
    }
    return 0;
}

}  // namespace platform::x11
