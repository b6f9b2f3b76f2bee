#include "scene/FramePacer.h"

#include <algorithm>

#include "platform/Clock.h"
#include "scene/FrameRate.h"

namespace sparks {
namespace {

// A figure no display has is taken as the nearest one that could be: the
// grid neither stops the loop nor spins it.
constexpr int slowestRefreshMilliHz = 20000;
constexpr int fastestRefreshMilliHz = 1000000;

// How long the counter's reading is predicted over: the first window, which
// opens with the run, and a few whole ones after it.
constexpr std::int64_t predictedNanos = 5'000'000'000;

int refreshOf(const platform::DisplayTiming& timing) {
    if (timing.refreshMilliHz <= 0) return FramePacer::assumedRefreshMilliHz;
    return std::clamp(timing.refreshMilliHz, slowestRefreshMilliHz, fastestRefreshMilliHz);
}

// Rounded up, so that a refresh never holds more frames than asked for.
std::int64_t spacingNanos(int refreshMilliHz, int framesPerRefresh) {
    const std::int64_t perSecond = std::int64_t{refreshMilliHz} * framesPerRefresh;  // in thousandths
    constexpr std::int64_t thousandSeconds = 1'000'000'000'000;
    return (thousandSeconds + perSecond - 1) / perSecond;
}

bool seen(const platform::DisplayTiming& timing) { return timing.on && timing.drawable; }

// The frame counter's lowest reading for frames this far apart on the
// integer millisecond clock, after the first window.
int lowestReading(std::int64_t spacing) {
    std::int32_t lastCounted = 0, windowBegan = 0;
    int frames = 0, lowest = -1;
    bool first = true;
    for (std::int64_t t = 0; t <= predictedNanos; t += spacing) {
        const auto now = static_cast<std::int32_t>(t / 1'000'000);
        if (!frame_rate::counted(now - lastCounted)) continue;
        ++frames;
        lastCounted = now;
        if (!frame_rate::closesWindow(now - windowBegan)) continue;
        if (!first) lowest = lowest < 0 ? frames : std::min(lowest, frames);
        first = false;
        windowBegan = now;
        frames = 0;
    }
    return lowest;
}

}  // namespace

int FramePacer::fewestFramesAboveTarget(int refreshMilliHz) {
    for (int n = 1; n < mostFramesPerRefresh; ++n)
        if (lowestReading(spacingNanos(refreshMilliHz, n)) > frame_rate::targetFps) return n;
    return mostFramesPerRefresh;
}

int FramePacer::framesPerRefresh(int refreshMilliHz, int particleCount) {
    if (particleCount < frame_rate::mostParticles) return mostFramesPerRefresh;
    if (refreshMilliHz != fewestForRefresh_) {
        fewest_ = fewestFramesAboveTarget(refreshMilliHz);
        fewestForRefresh_ = refreshMilliHz;
    }
    return fewest_;
}

void FramePacer::waitForSlot(platform::DeviceContext dc) {
    while (!platform_.endRequested()) {
        const platform::DisplayTiming timing = platform_.displayTiming(dc);
        // The display may have come back, or gone, while the loop waited.
        const std::int64_t due = seen(timing) ? (nextSlotNanos_ + 999) / 1000 : lastFrameMicros_ + idleFrameMicros;
        if (platform::pacingClockMicros() >= due) return;
        platform_.waitForEvents(due);
    }
}

void FramePacer::present(platform::DeviceContext dc, int particleCount) {
    const platform::DisplayTiming timing = platform_.displayTiming(dc);
    // Drawn in full all the same, so that the frame counter measures real
    // drawing; the first frame after the display has shown the last is
    // handed over. Where nobody sees the display, its one frame a second is.
    if (seen(timing) && !timing.shown) platform_.keepFrameBack(dc);
    else platform_.swapBuffers(dc);
    // The frame's end, a hand-over that waited for the display included.
    const std::int64_t now = platform::pacingClockMicros();
    const int refresh = refreshOf(timing);
    // A frame that came late takes nothing from the next one's slot; one that
    // missed its slot altogether leaves the next free to come at once.
    nextSlotNanos_ =
        std::max(nextSlotNanos_ + spacingNanos(refresh, framesPerRefresh(refresh, particleCount)), now * 1000);
    lastFrameMicros_ = now;
}

}  // namespace sparks
