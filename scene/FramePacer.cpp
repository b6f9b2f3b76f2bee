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

// The hand-over's lead, in 1024ths of a refresh: a frame that missed its
// refresh moves it up by an eighth, one in time lets it down by a 512th, so
// that about one hand-over in 64 misses; from a 16th up to a whole refresh
// (hand over as soon as the last frame is shown).
constexpr int leadMissStep = 128, leadHitStep = 2, leastLead = 64, mostLead = 1024;

constexpr std::int64_t sampleMicros = 1000000;

// The fewest whole milliseconds after the last counted frame at which the
// counter counts the next.
constexpr std::int32_t firstCountedGapMs() {
    std::int32_t gap = 0;
    while (!frame_rate::counted(gap)) ++gap;
    return gap;
}

int refreshOf(const platform::DisplayTiming& timing) {
    if (timing.refreshMilliHz <= 0) return FramePacer::assumedRefreshMilliHz;
    return std::clamp(timing.refreshMilliHz, slowestRefreshMilliHz, fastestRefreshMilliHz);
}

std::int64_t periodMicros(int refreshMilliHz) { return 1'000'000'000 / refreshMilliHz; }

// Rounded up, so that a refresh never holds more frames than asked for.
std::int64_t spacingNanos(int refreshMilliHz, int framesPerRefresh) {
    const std::int64_t perSecond = std::int64_t{refreshMilliHz} * framesPerRefresh;  // in thousandths
    constexpr std::int64_t thousandSeconds = 1'000'000'000'000;
    return (thousandSeconds + perSecond - 1) / perSecond;
}

// The earlier of two deadlines, -1 standing for none.
std::int64_t earliest(std::int64_t a, std::int64_t b) {
    if (a < 0) return b;
    if (b < 0) return a;
    return std::min(a, b);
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

double FramePacer::takeReadingBeforeIdle() {
    if (!returned_) return -1;
    returned_ = false;
    return readingBeforeIdle_;
}

int FramePacer::framesPerRefresh(int refreshMilliHz, int particleCount) {
    if (particleCount < frame_rate::mostParticles) return mostFramesPerRefresh;
    if (refreshMilliHz != fewestForRefresh_) {
        fewest_ = fewestFramesAboveTarget(refreshMilliHz);
        fewestForRefresh_ = refreshMilliHz;
    }
    return fewest_;
}

// One rule for every display: the next frame is for the first refresh after
// the last frame shown, and is handed over the lead before it (at once where
// that has passed). Whether it reached that refresh teaches the lead. Where
// the display tells no time, the last frame handed over is taken as shown at
// the refresh it was for.
std::int64_t FramePacer::handOverDue(const platform::DisplayTiming& timing, std::int64_t now, std::int64_t* aim) const {
    *aim = 0;
    if (!timing.shown) return -1;
    // A display that tells no refresh: every frame, where a swap that must wait will.
    if (timing.refreshMilliHz <= 0) return now;
    std::int64_t shownAt = timing.shownAtMicros > 0 ? timing.shownAtMicros : assumedShownMicros_;
    if (shownAt < 0) return now;
    // A frame shown a little after the refresh it was for counts as shown at
    // it: a compositor that composites a few milliseconds after each commit
    // would otherwise put every next frame that much later, and lose a
    // refresh every few.
    if (timing.shownAtMicros > 0 && timing.shownAtMicros == judgedShownAt_ && inTimeFor_ > 0)
        shownAt = std::min(shownAt, inTimeFor_);
    const std::int64_t period = periodMicros(refreshOf(timing));
    // A frame that comes later than half a refresh after the one it was for
    // says nothing of the lead: the display had nothing new to show for a while.
    if (now < shownAt + period + period / 2) *aim = shownAt + period;
    // Late for it: at once, for the next.
    return shownAt + period - period * leadPer1024_ / 1024;
}

std::int64_t FramePacer::counterDue() const {
    if (!clocksPaired_) return -1;
    return frameClockOrigin_ + (std::int64_t{counter_.lastCountedMs} + firstCountedGapMs()) * 1000;
}

// Once the display has shown the frame handed over last: did it reach the
// refresh it was handed over for?
void FramePacer::judgeHandOver(const platform::DisplayTiming& timing) {
    // A display that tells only that it showed: it did when it was first seen so.
    if (timing.shownAtMicros <= 0 && handedOverAt_ >= 0) {
        if (!timing.shown) sawUnshown_ = true;
        else if (sawUnshown_) {
            assumedShownMicros_ = platform::pacingClockMicros();
            sawUnshown_ = false;
        }
    }
    if (handedOverAt_ < 0 || !timing.shown || timing.shownAtMicros < handedOverAt_) return;
    if (aimedAt_ > 0 && aimedPeriod_ > 0) {
        // Shown a quarter of a refresh late is late: a compositor that went
        // idle for want of a frame takes the next one late, not a refresh late.
        const bool missed = timing.shownAtMicros > aimedAt_ + aimedPeriod_ / 4;
        leadPer1024_ =
            missed ? std::min(leadPer1024_ + leadMissStep, mostLead) : std::max(leadPer1024_ - leadHitStep, leastLead);
        judgedShownAt_ = timing.shownAtMicros;
        inTimeFor_ = missed ? -1 : aimedAt_;
    }
    handedOverAt_ = -1;
}

void FramePacer::waitForSlot(platform::DeviceContext dc) {
    while (!platform_.endRequested()) {
        const platform::DisplayTiming timing = platform_.displayTiming(dc);
        const std::int64_t now = platform::pacingClockMicros();
        judgeHandOver(timing);
        // The display may have come back, or gone, while the loop waited.
        if (!seen(timing)) {
            const std::int64_t due = lastFrameMicros_ + idleFrameMicros;
            if (now >= due) {
                if (!idle_) readingBeforeIdle_ = counter_.reading;
                idle_ = true;
                frameStartMicros_ = now;
                return;
            }
            platform_.waitForEvents(due);
            continue;
        }
        std::int64_t aim = 0;
        // Where the display tells no refresh, any frame is handed over: the
        // grid alone sets the slots.
        const std::int64_t handOver = timing.refreshMilliHz > 0 ? handOverDue(timing, now, &aim) : -1;
        const std::int64_t due =
            coasting_ ? earliest(handOver, counterDue()) : earliest((nextSlotNanos_ + 999) / 1000, handOver);
        if (due >= 0 && now >= due) {
            returned_ = returned_ || (idle_ && seenOnce_);
            idle_ = false;
            seenOnce_ = true;
            frameStartMicros_ = now;
            return;
        }
        // While the display takes no frame, it is asked again within a part
        // of a refresh: not every display wakes the wait when it shows one.
        std::int64_t wake = due;
        if (handOver < 0 && !timing.shown)
            wake = earliest(wake, now + periodMicros(refreshOf(timing)) / mostFramesPerRefresh);
        platform_.waitForEvents(wake);
    }
}

void FramePacer::followCount(std::int64_t now, int particleCount, double reading, bool refreshKnown) {
    if (samples_.empty() || now - samples_.back().atMicros >= sampleMicros) samples_.push_back({now, particleCount});
    while (samples_.size() > 1 && samples_[1].atMicros <= now - settleSpanMicros) samples_.pop_front();
    if (coasting_) {
        if (!refreshKnown || particleCount < coastCount_ * (1 - fallenShare) || reading < coastReading_ - readingDrop) {
            coasting_ = false;
            samples_.clear();
            nextSlotNanos_ = now * 1000;
        }
        return;
    }
    if (!coastingAllowed_ || !refreshKnown || reading <= 0 || samples_.front().atMicros > now - settleSpanMicros)
        return;
    const auto [least, most] = std::minmax_element(samples_.begin(), samples_.end(),
                                                   [](const Sample& a, const Sample& b) { return a.count < b.count; });
    if (most->count - least->count > settledShare * std::max(particleCount, 1)) return;
    coasting_ = true;
    coastCount_ = particleCount;
    coastReading_ = reading;
}

void FramePacer::present(platform::DeviceContext dc, int particleCount, const Counter& counter) {
    const platform::DisplayTiming timing = platform_.displayTiming(dc);
    const std::int64_t drawn = platform::pacingClockMicros();
    // The frame clock counts whole milliseconds from an origin of its own:
    // the earliest origin seen is the one that never puts a frame meant to
    // be counted before its millisecond.
    const std::int64_t origin = drawn - std::int64_t{platform::elapsedTimeMs()} * 1000;
    if (!clocksPaired_ || origin < frameClockOrigin_ || origin >= frameClockOrigin_ + 1000) frameClockOrigin_ = origin;
    clocksPaired_ = true;
    counter_ = counter;
    judgeHandOver(timing);

    // Drawn in full all the same, so that the frame counter measures real
    // drawing; a frame is handed over when the display's time for one has
    // come. Where nobody sees the display, its one frame a second is.
    std::int64_t aim = 0;
    const std::int64_t due = seen(timing) ? handOverDue(timing, drawn, &aim) : drawn;
    // A frame is handed over early where the next would come too late.
    const bool handOver = due >= 0 && (drawn >= due || drawn + lastCostMicros_ > due);
    if (handOver) {
        if (seen(timing)) {
            handedOverAt_ = drawn;
            aimedAt_ = aim;
            aimedPeriod_ = static_cast<int>(periodMicros(refreshOf(timing)));
        }
        platform_.swapBuffers(dc);
    } else {
        platform_.keepFrameBack(dc);
    }
    // The frame's end, a hand-over that waited for the display included.
    const std::int64_t now = platform::pacingClockMicros();
    if (handOver) {
        assumedShownMicros_ = aim > 0 ? aim : now;
        sawUnshown_ = false;
    }
    const int refresh = refreshOf(timing);
    const std::int64_t spacing = spacingNanos(refresh, framesPerRefresh(refresh, particleCount));
    // A frame that came late takes nothing from the next one's slot; one that
    // missed its slot altogether leaves the next free to come at once. After
    // a hand-over the grid starts again from it, so that a refresh holds no
    // more than its share of frames.
    nextSlotNanos_ = std::max((handOver ? std::min(due * 1000, nextSlotNanos_) : nextSlotNanos_) + spacing, now * 1000);
    lastFrameMicros_ = now;
    // The drawing alone: a hand-over that waits for the display is no part of it.
    lastCostMicros_ = drawn - frameStartMicros_;
    frameStartMicros_ = now;  // for a frame drawn without a wait, the resize handler's
    if (!idle_) followCount(now, particleCount, counter.reading, timing.refreshMilliHz > 0);
}

}  // namespace sparks
