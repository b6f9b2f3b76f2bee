#pragma once
// org.freedesktop.ScreenSaver on the session bus, served where no desktop
// does (X11 without a desktop daemon, sway and other wlroots sessions): the
// name browsers and players ask to keep the screen uncovered. Inhibit and
// UnInhibit (Inhibitors.h keeps them), SimulateUserActivity, GetActive,
// GetActiveTime and ActiveChanged. The name is asked for without replacing
// its owner: a desktop that serves it keeps it, and may take it over later.
#include <poll.h>

#include <memory>
#include <string>
#include <vector>

#include "idle/Inhibitors.h"

namespace sparks::idle {

// What the service asks of the watcher.
class ScreenSaverHost {
public:
    virtual ~ScreenSaverHost() = default;
    // Whether the saver runs, and since how many seconds.
    virtual bool saverActive() = 0;
    virtual unsigned saverActiveSeconds() = 0;
    // An application asked for the idle time to start again, as input does.
    virtual void simulatedActivity(const std::string& caller) = 0;
    // The inhibitions changed: `what` says how, for the status echo.
    virtual void inhibitorsChanged(const std::string& what) = 0;
};

class ScreenSaverService {
public:
    virtual ~ScreenSaverService() = default;
    // "serving org.freedesktop.ScreenSaver", or why it is left to another.
    virtual std::string describe() const = 0;
    virtual void prepare(std::vector<pollfd>& fds, int& timeoutMs) = 0;
    virtual void dispatch(const pollfd* fds, std::size_t count) = 0;
    // The saver started (true) or ended: ActiveChanged.
    virtual void activeChanged(bool active) = 0;
    virtual const Inhibitors& inhibitors() const = 0;
};

// The service on its own connection to the session bus; nullptr, with `why`,
// where there is no bus to serve it on.
std::unique_ptr<ScreenSaverService> openScreenSaverService(ScreenSaverHost& host, std::string& why);

}  // namespace sparks::idle
