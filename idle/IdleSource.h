#pragma once
// Where `sparks --idle` learns that the session is idle: one implementation
// per kind of session (GNOME's IdleMonitor on the session bus, the Wayland
// idle protocols, X11's MIT-SCREEN-SAVER extension), each driven from the
// watcher's one poll loop.
#include <poll.h>

#include <memory>
#include <string>
#include <vector>

namespace sparks::idle {

class IdleEvents {
public:
    virtual ~IdleEvents() = default;
    // The session has been idle for the watched time: once per idle period.
    virtual void onIdle() = 0;
    // The user is active again after onIdle, wherever the input went.
    virtual void onActive() = 0;
    // The screen was blanked (true) or lit again (false).
    virtual void onDisplayPower(bool off) = 0;
    // The watched time has passed, but the session itself holds idle off
    // (`why`): for the status echo only.
    virtual void onHeld(const std::string& why) { (void)why; }
};

class IdleSource {
public:
    virtual ~IdleSource() = default;
    // What it watches, for the status echo ("org_kde_kwin_idle").
    virtual std::string describe() const = 0;
    // Adds the descriptors to wait on to `fds` and may shorten `timeoutMs`
    // (-1: no limit) to when it must run again.
    virtual void prepare(std::vector<pollfd>& fds, int& timeoutMs) = 0;
    // After the wait, with the entries it added (revents set): takes what came
    // and reports it. False, with `error` set, when the session went away.
    virtual bool dispatch(const pollfd* fds, std::size_t count, IdleEvents& events, std::string& error) = 0;
    // Whether something in the session holds idle off now. The Wayland
    // protocols honour inhibitors themselves and never report idle then.
    virtual bool idleInhibited() { return false; }
    // Who inhibits it when idleInhibited() says so, for the status echo.
    virtual std::string inhibitorName() const { return ""; }
    // An application asked for the idle time to start again, as input does
    // (org.freedesktop.ScreenSaver's SimulateUserActivity).
    virtual void simulateActivity() {}
    // Whether the compositor reports the user back when a window maps (the
    // saver's own included), which the watcher must tell from input.
    virtual bool mapsAreActivity() const { return false; }
};

// Opens a source watching for `idleMilliseconds` of idleness; nullptr and a
// short reason when this session does not offer it.
using OpenIdleSource = std::unique_ptr<IdleSource> (*)(int idleMilliseconds, std::string& why);

struct IdleSourceKind {
    const char* name;  // as the message that none serves names it
    OpenIdleSource open;
};

}  // namespace sparks::idle
