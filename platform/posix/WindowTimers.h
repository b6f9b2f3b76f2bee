#pragma once
// Each window's one repeating timer, for window systems that have no timers
// of their own (X11, Wayland): the event pump asks which are due.
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "platform/Types.h"

namespace platform::posix {

class WindowTimers {
public:
    // Starts w's timer, or restarts it with this interval (at least 1 ms).
    void start(WindowHandle w, int intervalMs);
    void stop(WindowHandle w);
    // Calls tick for each window whose timer is due. A tick may pump again,
    // and so fire, restart or stop timers: each is looked up again before its
    // call, and re-armed before it, from now, so a late pump gives one tick
    // rather than a burst.
    void fireDue(const std::function<void(WindowHandle)>& tick);
    // When the next timer is due; nullopt when none runs.
    std::optional<std::chrono::steady_clock::time_point> nextDue() const;

private:
    struct Timer {
        WindowHandle window = 0;
        std::chrono::milliseconds interval{0};
        std::chrono::steady_clock::time_point due;
    };
    std::vector<Timer> timers_;
};

}  // namespace platform::posix
