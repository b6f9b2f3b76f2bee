// Which monitors bound a full-screen window that is to cover them all.
#include <gtest/gtest.h>

#include "platform/x11/X11Monitors.h"

namespace {

using platform::Rect;
using platform::x11::MonitorEdges;
using platform::x11::outermostMonitors;

// Each row gives monitor rectangles and, for each edge, the index of the monitor lying furthest
// that way, with the earlier one kept on a tie. In the L row the tops are 0, 0, 800 and the lefts
// 0, 1000, 0, so both give index 0; the bottoms 800, 800, 1600 and the rights 1000, 2000, 2400
// both give 2.
TEST(OutermostMonitors, NameTheMonitorAtEachEdgeOfTheDesktop) {
    const struct {
        const char* name;
        std::vector<Rect> monitors;         // left, top, right, bottom
        // Indices into `monitors`, not coordinates. There is no value when no monitor has an area.
        std::optional<MonitorEdges> edges;  // top, bottom, left, right
    } cases[] = {
        {"no monitors", {}, std::nullopt},
        {"one monitor", {{0, 0, 1920, 1080}}, MonitorEdges{0, 0, 0, 0}},
        {"side by side, left one first", {{0, 0, 1152, 1080}, {1152, 0, 1920, 1080}}, MonitorEdges{0, 0, 0, 1}},
        {"side by side, right one first", {{1152, 0, 1920, 1080}, {0, 0, 1152, 1080}}, MonitorEdges{0, 0, 1, 0}},
        {"a shorter one beside a taller one, lower down",
         {{0, 200, 1280, 1024}, {1280, 0, 3200, 1200}},
         MonitorEdges{1, 1, 0, 1}},
        {"one above the other", {{0, 1080, 1920, 2280}, {0, 0, 1920, 1080}}, MonitorEdges{1, 0, 0, 0}},
        {"three in an L, the wide one at the bottom",
         {{0, 0, 1000, 800}, {1000, 0, 2000, 800}, {0, 800, 2400, 1600}},
         MonitorEdges{0, 2, 0, 2}},
        {"left of and above the origin", {{-1280, -200, 0, 824}, {0, 0, 1920, 1080}}, MonitorEdges{0, 1, 0, 1}},
        {"a mirror: the same place twice, the first kept",
         {{0, 0, 1920, 1080}, {0, 0, 1920, 1080}},
         MonitorEdges{0, 0, 0, 0}},
        {"a monitor of no size is passed over",
         {{-5000, -5000, -5000, 9000}, {0, 0, 1920, 1080}, {1920, 0, 3840, 1080}},
         MonitorEdges{1, 1, 1, 2}},
        {"monitors of no size only", {{0, 0, 0, 1080}, {0, 0, 1920, 0}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<MonitorEdges> edges = outermostMonitors(c.monitors);
        // This has to stop the case on a mismatch, since the lines below read both optionals.
        ASSERT_EQ(edges.has_value(), c.edges.has_value());
        // Here both are empty, as the row expects, so there are no edges to compare.
        if (!edges) continue;
        EXPECT_EQ(edges->top, c.edges->top);
        EXPECT_EQ(edges->bottom, c.edges->bottom);
        EXPECT_EQ(edges->left, c.edges->left);
        EXPECT_EQ(edges->right, c.edges->right);
    }
}

}  // namespace
