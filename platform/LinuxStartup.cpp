// The start of a Linux run: the window system comes from the Linux table
// (WindowSystems.cpp), Wayland where the program carries it and the session
// has a compositor that answers, X11 otherwise; SPARKS_PLATFORM=x11 or
// =wayland decides instead.
#include "platform/Startup.h"
#include "platform/WindowSystems.h"
#include "platform/posix/StopSignals.h"
#include "platform/x11/X11Platform.h"
#ifdef SPARKS_WITH_WAYLAND
#include "platform/wayland/WaylandPlatform.h"
#endif

namespace platform {

// A POSIX program gets its arguments as a list.
std::optional<std::string> hostArgumentText() { return std::nullopt; }

void installStopSignals() { posix::installStopSignals(); }

bool reportsStartErrors() { return true; }

std::unique_ptr<Platform> openPlatform(const StartRequest& start, OpenFailure& failure) {
#ifdef SPARKS_WITH_WAYLAND
    const Connect wayland = wayland::connect;
#else
    const Connect wayland = nullptr;
#endif
    const std::vector<WindowSystem> table = linuxWindowSystems(wayland, x11::connect);
    return openWindowSystem(table, readSessionEnvironment(table), start, failure);
}

}  // namespace platform
