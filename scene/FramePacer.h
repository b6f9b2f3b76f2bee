#pragma once
// The one owner of the frame's pace, on every window system. The window
// system tells it only what the display knows (platform::DisplayTiming); it
// decides when the frame loop's next frame may be drawn and whether a drawn
// frame is handed over. Why it draws more frames than the display shows: the
// frame counter counts a frame only more than 33.3 ms after the last one it
// counted, so frames held to a 60 Hz refresh read 21, under the target, and
// the level-of-detail controller would shed particles on any machine.
#include <cstdint>

#include "platform/Platform.h"

namespace sparks {

class FramePacer {
public:
    // At most this many frames are drawn per refresh, on an even grid.
    static constexpr int mostFramesPerRefresh = 8;
    // While nobody can see the display, or nothing draws onto it.
    static constexpr std::int64_t idleFrameMicros = 1000000;
    // For a display that tells no refresh.
    static constexpr int assumedRefreshMilliHz = 60000;

    explicit FramePacer(platform::Platform& platform) : platform_(platform) {}

    // Before the frame loop draws: waits for the display or for input, handling
    // events as they come, until the next frame's slot, or until the end of
    // the run is requested.
    void waitForSlot(platform::DeviceContext dc);
    // A frame's last step: hands it to the display, or keeps it back while the
    // display has not shown the one before; sets the next frame's slot.
    void present(platform::DeviceContext dc, int particleCount);

    // The fewest frames per refresh (1 to mostFramesPerRefresh) whose reading
    // on the frame counter stays above the target: what is drawn once the
    // particle count is at its maximum and more frames would gain nothing.
    static int fewestFramesAboveTarget(int refreshMilliHz);

private:
    int framesPerRefresh(int refreshMilliHz, int particleCount);

    platform::Platform& platform_;
    std::int64_t nextSlotNanos_ = 0;  // on the pacing clock
    std::int64_t lastFrameMicros_ = 0;
    int fewestForRefresh_ = 0;  // fewestFramesAboveTarget of this refresh
    int fewest_ = mostFramesPerRefresh;
};

}  // namespace sparks
