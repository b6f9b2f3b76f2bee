// Screen measures. The logical DPI comes from Xft.dpi, the setting desktops
// use to scale text, read fresh each time so a changed setting is seen.
#include <X11/Xatom.h>
#include <X11/Xresource.h>

#include <cstdlib>

#include "platform/x11/X11Platform.h"
#include "platform/x11/X11State.h"

namespace platform::x11 {
namespace {

constexpr double kTwipsPerInch = 1440.0;
constexpr double kDefaultDpi = 96.0;

double logicalDpi(X11State& s) {
    std::string resources;
    // Xlib keeps RESOURCE_MANAGER of screen 0's root; read that property itself.
    if (!readProperty(s.display, RootWindow(s.display, 0), XA_RESOURCE_MANAGER, XA_STRING, &resources, nullptr))
        return kDefaultDpi;
    XrmDatabase db = XrmGetStringDatabase(resources.c_str());
    if (!db) return kDefaultDpi;
    double dpi = kDefaultDpi;
    char* type = nullptr;
    XrmValue value{};
    if (XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) {
        const std::string text(value.addr, value.size);
        const double parsed = std::strtod(text.c_str(), nullptr);
        if (parsed > 0) dpi = parsed;
    }
    XrmDestroyDatabase(db);
    return dpi;
}

}  // namespace

Rect X11Platform::screenRectPixels() {
    // The root's geometry rather than DisplayWidth: that one is fixed at connect
    // time. The root spans every monitor and starts at (0, 0).
    XWindowAttributes a{};
    if (!s_->display || !XGetWindowAttributes(s_->display, s_->root, &a)) return {};
    return {0, 0, a.width, a.height};
}

float X11Platform::twipsPerPixelX() {
    return s_->display ? static_cast<float>(kTwipsPerInch / logicalDpi(*s_))
                       : static_cast<float>(kTwipsPerInch / kDefaultDpi);
}

float X11Platform::twipsPerPixelY() { return twipsPerPixelX(); }

}  // namespace platform::x11
