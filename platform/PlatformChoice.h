#pragma once
// Which window system a Linux run talks to, decided from its environment and
// its arguments alone, so that the rule can be checked without a display.
#include <string>
#include <vector>

namespace platform {

struct SessionEnvironment {
    std::string requested;      // SPARKS_PLATFORM: "x11", "wayland" or empty
    bool waylandNamed = false;  // WAYLAND_DISPLAY or WAYLAND_SOCKET is set and not empty
    bool x11Named = false;      // DISPLAY is set and not empty
    bool waylandBuilt = false;  // this program carries the Wayland layer
};

enum class PlatformChoice {
    X11,                // X11 only
    Wayland,            // Wayland only: the user asked for it
    WaylandElseX11,     // Wayland if the compositor answers, X11 otherwise
    EmbeddingNeedsX11,  // a preview in another program's window, with no X display to find it on
    Unknown,            // SPARKS_PLATFORM names no layer this program has
};

// args: the arguments after the program's path. A preview in another
// program's window (/P, --root, --window-id) is an X11 embedding, so it keeps
// to X11 even in a Wayland session.
PlatformChoice choosePlatform(const SessionEnvironment& environment, const std::vector<std::string>& args);

// Whether the arguments ask for the status line on stderr (statusSwitch).
bool wantsCaptionsPrinted(const std::vector<std::string>& args);

}  // namespace platform
