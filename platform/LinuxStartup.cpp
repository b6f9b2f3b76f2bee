// The start of a Linux run: the window system is chosen here, Wayland where
// the session has a compositor that answers (and the program was built with
// the Wayland layer), X11 otherwise; SPARKS_PLATFORM=x11 or =wayland decides
// instead.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/PlatformChoice.h"
#include "platform/Startup.h"
#include "platform/posix/StopSignals.h"
#include "platform/x11/X11Platform.h"
#ifdef SPARKS_WITH_WAYLAND
#include "platform/wayland/WaylandPlatform.h"
#endif

namespace platform {
namespace {

bool named(const char* variable) {
    const char* value = std::getenv(variable);
    return value && *value;
}

std::unique_ptr<Platform> openWayland(bool printCaptions, std::string& error) {
#ifdef SPARKS_WITH_WAYLAND
    return wayland::openWaylandPlatform(printCaptions, error);
#else
    (void)printCaptions;
    error = "sparks: this build has no Wayland support";
    return nullptr;
#endif
}

std::unique_ptr<Platform> openX11(int argc, char** argv, bool printCaptions, std::string& error) {
    x11::printCaptions(printCaptions);
    auto platform = x11::openX11Platform(error);
    x11::setProgramName(argc > 0 ? argv[0] : nullptr);
    return platform;
}

}  // namespace

std::string argumentText(int argc, char** argv) {
    std::string text;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) text += ' ';
        text += argv[i];
    }
    return text;
}

void installStopSignals() { posix::installStopSignals(); }

std::unique_ptr<Platform> openPlatform(int argc, char** argv, std::string& error) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    SessionEnvironment environment;
    if (const char* requested = std::getenv("SPARKS_PLATFORM")) environment.requested = requested;
    environment.waylandNamed = named("WAYLAND_DISPLAY") || named("WAYLAND_SOCKET");
    environment.x11Named = named("DISPLAY");
#ifdef SPARKS_WITH_WAYLAND
    environment.waylandBuilt = true;
#endif
    const bool printCaptions = wantsCaptionsPrinted(args);
    switch (choosePlatform(environment, args)) {
    case PlatformChoice::X11: return openX11(argc, argv, printCaptions, error);
    case PlatformChoice::Wayland: return openWayland(printCaptions, error);
    case PlatformChoice::WaylandElseX11: {
        auto platform = openWayland(printCaptions, error);
        if (platform || !environment.x11Named) return platform;
        std::string x11Error;
        platform = openX11(argc, argv, printCaptions, x11Error);
        if (!platform) error += "; " + x11Error.substr(x11Error.find(' ') + 1);
        return platform;
    }
    case PlatformChoice::EmbeddingNeedsX11:
        // A usage error rather than a failed start: no window system here can do it.
        std::fputs(environment.x11Named
                       ? "sparks: drawing inside another program's window needs X11, not SPARKS_PLATFORM=wayland\n"
                       : "sparks: drawing inside another program's window needs X11, and DISPLAY is not set "
                         "(under Wayland, run it through XWayland)\n",
                   stderr);
        std::exit(2);
    case PlatformChoice::Unknown: break;
    }
    error = "sparks: SPARKS_PLATFORM must be x11";
#ifdef SPARKS_WITH_WAYLAND
    error += " or wayland";
#endif
    error += ", not '" + environment.requested + "'";
    return nullptr;
}

}  // namespace platform
