#pragma once
// The window systems a run can talk to, as one table, and the rule that picks
// from it by the environment and the start alone, so that it can be checked
// without a display. A window system joins by adding its entry to a table
// (linuxWindowSystems, or the Windows build's own); docs/architecture.md
// says what else it needs.
#include <memory>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/StartRequest.h"
#include "platform/Startup.h"

namespace platform {

// Opens a window system for this start; nullptr, with a one-line reason in
// `error` ("sparks: ..."), when its server does not answer.
using Connect = std::unique_ptr<Platform> (*)(const StartRequest& start, std::string& error);

struct WindowSystem {
    const char* name;   // as SPARKS_PLATFORM names it
    const char* title;  // as messages name it
    // Environment variables of which any, set and not empty, says the session
    // has a server of this kind.
    std::vector<const char*> sessionVariables;
    // Tried when the session names no window system at all: the one whose
    // own error then says best what is missing.
    bool triedUnnamed = false;
    // Whether it can draw inside another program's window.
    bool embeds = false;
    // For a session that has only this kind and a start it cannot serve: how
    // to reach one that can.
    const char* elsewhere = "";
    Connect connect = nullptr;

    bool canServe(const StartRequest& start) const { return embeds || !start.embeds(); }
};

// What the environment says: SPARKS_PLATFORM, and which of the table's
// session variables are set and not empty.
struct SessionEnvironment {
    std::string requested;
    std::vector<std::string> named;
};
SessionEnvironment readSessionEnvironment(const std::vector<WindowSystem>& table);

// The entries to try, in order; none, with `refusal` filled in, when the
// environment names none that can serve the start.
struct WindowSystemChoice {
    std::vector<const WindowSystem*> tried;
    OpenFailure refusal;
};

// SPARKS_PLATFORM, when set, names the one entry to use. Otherwise the
// entries the session names are tried in the table's order, those that
// cannot serve the start left out (drawing inside another program's window
// is X11's); where the session names none, the entries tried unnamed.
WindowSystemChoice chooseWindowSystems(const std::vector<WindowSystem>& table, const SessionEnvironment& environment,
                                       const StartRequest& start);

// Connects to the first of the chosen that answers. When none does, the
// failure holds every one's reason, in the order they were tried.
std::unique_ptr<Platform> openWindowSystem(const std::vector<WindowSystem>& table,
                                           const SessionEnvironment& environment, const StartRequest& start,
                                           OpenFailure& failure);

// The table of a Linux build: Wayland (where the program carries it: a null
// `wayland` leaves it out), then X11.
std::vector<WindowSystem> linuxWindowSystems(Connect wayland, Connect x11);

}  // namespace platform
