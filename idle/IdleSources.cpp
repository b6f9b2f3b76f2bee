#include "idle/IdleSources.h"

namespace sparks::idle {

// GNOME first: its compositor answers on the bus in both its X11 and its
// Wayland session, and offers neither Wayland idle protocol. The Wayland
// source is left out of a build without the Wayland protocols.
std::vector<IdleSourceKind> idleSourceKinds() {
    return {
        {"GNOME's IdleMonitor", openMutterIdle},
#ifdef SPARKS_IDLE_WITH_WAYLAND
        {"Wayland's idle protocols", openWaylandIdle},
#endif
        {"X11's MIT-SCREEN-SAVER", openX11Idle},
    };
}

}  // namespace sparks::idle
