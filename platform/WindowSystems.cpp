/*
 * Turns the environment and the start request into one open connection, or into a one-line reason
 * why there is none. Everything works from the table: readSessionEnvironment looks up just the
 * variables its entries list, chooseWindowSystems filters the entries by what was found, and
 * openWindowSystem makes that choice and connects in order until one answers. A choice holds
 * pointers into the table, so the table must stay alive and unchanged while the choice is in use.
 */
#include "platform/WindowSystems.h"

#include <algorithm>
#include <cstdlib>

namespace platform {
namespace {

bool isNamed(const WindowSystem& system, const SessionEnvironment& environment) {
    return std::any_of(system.sessionVariables.begin(), system.sessionVariables.end(), [&](const char* variable) {
        return std::find(environment.named.begin(), environment.named.end(), variable) != environment.named.end();
    });
}

// No entry the environment allows can serve the start: the only start some
// cannot serve is drawing inside another program's window.
OpenFailure cannotServe(const std::vector<WindowSystem>& table, const SessionEnvironment& environment,
                        const WindowSystem& refusing) {
    const auto server = std::find_if(table.begin(), table.end(), [](const WindowSystem& s) { return s.embeds; });
    std::string message = "sparks: drawing inside another program's window needs ";
    message += server == table.end() ? "another window system" : server->title;
    // With SPARKS_PLATFORM=wayland and DISPLAY set, the setting alone stands in the way, and the
    // line ends "needs X11, not SPARKS_PLATFORM=wayland". With DISPLAY unset it ends "needs X11,
    // and DISPLAY is not set (under Wayland, run it through XWayland)".
    if (server != table.end() && !environment.requested.empty() && isNamed(*server, environment)) {
        message += ", not SPARKS_PLATFORM=" + environment.requested;
    } else if (server != table.end() && !server->sessionVariables.empty()) {
        message += std::string(", and ") + server->sessionVariables.front() + " is not set (under " + refusing.title +
                   ", " + refusing.elsewhere + ")";
    }
    return {message, 2};
}

}  // namespace

SessionEnvironment readSessionEnvironment(const std::vector<WindowSystem>& table) {
    SessionEnvironment environment;
    if (const char* requested = std::getenv("SPARKS_PLATFORM")) environment.requested = requested;
    for (const WindowSystem& system : table)
        for (const char* variable : system.sessionVariables) {
            const char* value = std::getenv(variable);
            if (value && *value) environment.named.emplace_back(variable);
        }
    return environment;
}

WindowSystemChoice chooseWindowSystems(const std::vector<WindowSystem>& table, const SessionEnvironment& environment,
                                       const StartRequest& start) {
    WindowSystemChoice choice;
    // An explicit request leaves this block with one entry or a refusal, so nothing else is tried
    // when that one does not connect.
    if (!environment.requested.empty()) {
        const auto asked = std::find_if(table.begin(), table.end(),
                                        [&](const WindowSystem& s) { return environment.requested == s.name; });
        if (asked == table.end()) {
            std::string names;
            for (const WindowSystem& s : table) names += (names.empty() ? "" : " or ") + std::string(s.name);
            choice.refusal = {"sparks: SPARKS_PLATFORM must be " + names + ", not '" + environment.requested + "'", 1};
        } else if (!asked->canServe(start)) {
            choice.refusal = cannotServe(table, environment, *asked);
        } else {
            choice.tried.push_back(&*asked);
        }
        return choice;
    }
    // Kept so that a preview in a session naming just Wayland is refused with the reason, instead
    // of falling through to the entries tried unnamed.
    const WindowSystem* namedButCannot = nullptr;
    for (const WindowSystem& system : table) {
        if (!isNamed(system, environment)) continue;
        if (system.canServe(start)) choice.tried.push_back(&system);
        else if (!namedButCannot) namedButCannot = &system;
    }
    if (!choice.tried.empty()) return choice;
    if (namedButCannot) {
        choice.refusal = cannotServe(table, environment, *namedButCannot);
        return choice;
    }
    for (const WindowSystem& system : table)
        if (system.triedUnnamed && system.canServe(start)) choice.tried.push_back(&system);
    return choice;
}

std::unique_ptr<Platform> openWindowSystem(const std::vector<WindowSystem>& table,
                                           const SessionEnvironment& environment, const StartRequest& start,
                                           OpenFailure& failure) {
    const WindowSystemChoice choice = chooseWindowSystems(table, environment, start);
    failure = choice.refusal;
    std::string reasons;
    for (const WindowSystem* system : choice.tried) {
        std::string error;
        // Reasons gathered from earlier entries are dropped once one answers. Otherwise a second
        // "sparks: no display" is added as "; no display"; an error without a space is kept whole,
        // since npos + 1 wraps to 0.
        if (auto platform = system->connect(start, error)) return platform;
        // One "sparks: " for the whole line.
        reasons += reasons.empty() ? error : "; " + error.substr(error.find(' ') + 1);
    }
    if (!choice.tried.empty()) failure = {reasons, 1};
    if (failure.message.empty()) failure = {"sparks: this program carries no window system", 1};
    return nullptr;
}

std::vector<WindowSystem> linuxWindowSystems(Connect wayland, Connect x11) {
    std::vector<WindowSystem> table = {
        {"wayland", "Wayland", {"WAYLAND_DISPLAY", "WAYLAND_SOCKET"}, false, false, "run it through XWayland", wayland},
        {"x11", "X11", {"DISPLAY"}, true, true, "", x11},
    };
    // An entry without a connect function must not stay: openWindowSystem calls it unchecked. Its
    // name and variables go with it, so a build without Wayland ignores WAYLAND_DISPLAY and
    // refuses SPARKS_PLATFORM=wayland.
    std::erase_if(table, [](const WindowSystem& s) { return s.connect == nullptr; });
    return table;
}

}  // namespace platform
