/*
 * Keeps at most one entry per window in an unsorted list and does no waiting itself: nextDue gives
 * the earliest moment to wait for, and fireDue runs what is due.
 */
#include "platform/posix/WindowTimers.h"

#include <algorithm>

namespace platform::posix {

using Clock = std::chrono::steady_clock;

void WindowTimers::start(WindowHandle w, int intervalMs) {
    const std::chrono::milliseconds interval{std::max(intervalMs, 1)};
    auto it = std::find_if(timers_.begin(), timers_.end(), [w](const Timer& t) { return t.window == w; });
    if (it == timers_.end()) it = timers_.insert(timers_.end(), Timer{w, interval, {}});
    it->interval = interval;  // restarting a window's timer replaces it
    it->due = Clock::now() + interval;
}

void WindowTimers::stop(WindowHandle w) {
    std::erase_if(timers_, [w](const Timer& t) { return t.window == w; });
}

void WindowTimers::fireDue(const std::function<void(WindowHandle)>& tick) {
    const auto now = Clock::now();
    // Handles, not iterators: a tick that starts or stops a timer can move the list's entries.
    std::vector<WindowHandle> due;
    for (const Timer& t : timers_)
        if (t.due <= now) due.push_back(t.window);
    for (WindowHandle w : due) {
        auto it = std::find_if(timers_.begin(), timers_.end(), [w](const Timer& t) { return t.window == w; });
        // Skips a timer stopped or already fired by an earlier tick: with now at 100 ms, one
        // re-armed to 135 by a nested call is past now.
        if (it == timers_.end() || it->due > now) continue;
        it->due = Clock::now() + it->interval;
        tick(w);
    }
}

std::optional<Clock::time_point> WindowTimers::nextDue() const {
    std::optional<Clock::time_point> next;
    for (const Timer& t : timers_)
        if (!next || t.due < *next) next = t.due;
    return next;
}

}  // namespace platform::posix
