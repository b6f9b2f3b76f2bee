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
};

// Opens a source watching for `idleMilliseconds` of idleness; nullptr and a
// short reason when this session does not offer it.
using OpenIdleSource = std::unique_ptr<IdleSource> (*)(int idleMilliseconds, std::string& why);

struct IdleSourceKind {
    const char* name;  // as the message that none serves names it
    OpenIdleSource open;
};

}  // namespace sparks::idle
