/*
 * Picks the window system from the session's environment and the arguments. An explicit request is
 * settled first, then embedding in another window, which needs X11, and last the session's own
 * offer.
 */
#include "platform/PlatformChoice.h"

#include <algorithm>
#include <cctype>

#include "platform/Startup.h"

namespace platform {
namespace {

// The first argument other than statusSwitch decides; later ones are not looked at.
bool embeds(const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        if (arg == statusSwitch) continue;
        if (arg == "--root" || arg == "-root" || arg == "--window-id" || arg == "-window-id" ||
            arg.starts_with("--window-id=") || arg.starts_with("-window-id="))
            return true;
        // The classic switch, in either case and with the window's id joined or not.
        return arg.size() >= 2 && arg[0] == '/' && std::toupper(static_cast<unsigned char>(arg[1])) == 'P';
    }
    return false;
}

}  // namespace

PlatformChoice choosePlatform(const SessionEnvironment& environment, const std::vector<std::string>& args) {
    const bool askedForWayland = environment.requested == "wayland";
    if (environment.requested == "x11") return PlatformChoice::X11;
    // An unrecognised name ends here, and so does "wayland" in a build without it.
    if (!environment.requested.empty() && !(askedForWayland && environment.waylandBuilt))
        return PlatformChoice::Unknown;
    if (embeds(args)) {
        if (askedForWayland) return PlatformChoice::EmbeddingNeedsX11;
        // With no request, X11 is refused only when Wayland is built in and is the only one named;
        // a session naming neither still gets X11.
        return environment.x11Named || !environment.waylandNamed || !environment.waylandBuilt
                   ? PlatformChoice::X11
                   : PlatformChoice::EmbeddingNeedsX11;
    }
    if (askedForWayland) return PlatformChoice::Wayland;
    if (environment.waylandNamed && environment.waylandBuilt) return PlatformChoice::WaylandElseX11;
    return PlatformChoice::X11;
}

bool wantsCaptionsPrinted(const std::vector<std::string>& args) {
    return std::find(args.begin(), args.end(), statusSwitch) != args.end();
}

}  // namespace platform
