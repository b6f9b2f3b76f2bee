#include "idle/IdleSources.h"

namespace sparks::idle {

// GNOME first: its compositor answers on the bus in both its X11 and its
// Wayland session, and offers neither Wayland idle protocol.
std::vector<IdleSourceKind> idleSourceKinds() {
    return {
        {"GNOME's IdleMonitor", openMutterIdle},
        {"Wayland's idle protocols", openWaylandIdle},
        {"X11's MIT-SCREEN-SAVER", openX11Idle},
    };
}

}  // namespace sparks::idle
