#pragma once
// Which monitors a full-screen window must reach to cover them all. Free of X
// types, so the choice can be checked without a server.
#include <optional>
#include <vector>

#include "platform/Types.h"

namespace platform::x11 {

// Indices into a monitor list: the monitors whose edges bound the desktop.
struct MonitorEdges {
    long top = 0, bottom = 0, left = 0, right = 0;
};

// The topmost, bottommost, leftmost and rightmost monitors; on a tie the one
// listed first. Monitors of no size are passed over; nullopt when none is left.
std::optional<MonitorEdges> outermostMonitors(const std::vector<Rect>& monitors);

}  // namespace platform::x11
