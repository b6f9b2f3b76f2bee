#pragma once
// The one owner of the frame's pace, on every window system. The window
// system tells it only what the display knows (platform::DisplayTiming); it
// decides when the frame loop's next frame may be drawn and whether a drawn
// frame is handed over.
//
// Climb, then coast. The frame counter counts a frame only more than 33.3 ms
// after the last one it counted, so frames held to a 60 Hz refresh read 21,
// under the target, and the level-of-detail controller, which steps once
// every five frames drawn, climbs faster the more frames are drawn. So while
// the particle count climbs, up to eight frames a refresh are drawn. The
// count it settles at depends only on the counter's reading, and one frame a
// refresh plus one whenever the counter would count next holds that reading:
// once the count has settled, only those are drawn, until it moves again.
//
// Frames drawn at the idle pace (nobody sees the display) measure the pacer,
// not the machine: the frame loop does not feed the controller with them,
// and on the display's return it measures afresh from the reading it had.
#include <cstdint>
#include <deque>

#include "platform/Platform.h"

namespace sparks {

class FramePacer {
public:
    // While climbing, at most this many frames are drawn per refresh, on an even grid.
    static constexpr int mostFramesPerRefresh = 8;
    // While nobody can see the display, or nothing draws onto it.
    static constexpr std::int64_t idleFrameMicros = 1000000;
    // For a display that tells no refresh.
    static constexpr int assumedRefreshMilliHz = 60000;
    // Settled: over this span the count moved by less than settledShare of
    // itself (at 60 Hz with cheap frames some five to six minutes after the
    // start, at 144 Hz some four).
    static constexpr std::int64_t settleSpanMicros = 60000000;
    static constexpr double settledShare = 0.03;
    // Coasting ends when the count falls by more than this share of where it
    // settled, or the reading by more than readingDrop.
    static constexpr double fallenShare = 0.02;
    static constexpr double readingDrop = 2;

    // What the frame counter holds after a frame.
    struct Counter {
        std::int32_t lastCountedMs = 0;  // on the frame clock
        double reading = 0;
    };

    explicit FramePacer(platform::Platform& platform) : platform_(platform) {}

    // Before the frame loop draws: waits for the display or for input, handling
    // events as they come, until the next frame's slot, or until the end of
    // the run is requested.
    void waitForSlot(platform::DeviceContext dc);
    // A frame's last step: hands it to the display, or keeps it back while it
    // is not the display's time for one; sets the next frame's slot.
    void present(platform::DeviceContext dc, int particleCount, const Counter& counter);

    // The frame being drawn comes at the idle pace after frames were seen: it
    // says nothing of the machine, and the count is kept for the display's
    // return. Before any frame was seen (no GL from the start, a display off
    // from the start) there is no count to keep, and the controller runs on,
    // so that the status line still comes.
    bool idle() const { return idle_ && seenOnce_; }
    // Once, on the first frame after an idle spell: the reading from before it
    // (0 where there was none); otherwise negative.
    double takeReadingBeforeIdle();
    bool coasting() const { return coasting_; }
    // Off: climb for good, the schedule before coasting came (for the benchmark).
    void allowCoasting(bool allowed) { coastingAllowed_ = allowed; }

    // The fewest frames per refresh (1 to mostFramesPerRefresh) whose reading
    // on the frame counter stays above the target: what is drawn while
    // climbing once the particle count is at its maximum and more frames
    // would gain nothing.
    static int fewestFramesAboveTarget(int refreshMilliHz);

private:
    struct Sample {
        std::int64_t atMicros;
        int count;
    };

    int framesPerRefresh(int refreshMilliHz, int particleCount);
    // When the next frame is to be handed over, on the pacing clock; -1 while
    // the display takes none (the one before not shown yet).
    std::int64_t handOverDue(const platform::DisplayTiming& timing, std::int64_t now, std::int64_t* aim) const;
    std::int64_t counterDue() const;
    void judgeHandOver(const platform::DisplayTiming& timing);
    void followCount(std::int64_t now, int particleCount, double reading, bool refreshKnown);

    platform::Platform& platform_;
    std::int64_t nextSlotNanos_ = 0;  // the climbing grid, on the pacing clock
    std::int64_t lastFrameMicros_ = 0;
    std::int64_t frameStartMicros_ = 0, lastCostMicros_ = 0;  // the last frame's drawing
    int fewestForRefresh_ = 0;                                // fewestFramesAboveTarget of this refresh
    int fewest_ = mostFramesPerRefresh;

    // The hand-over: learnt from whether frames reached the refresh they were for.
    int leadPer1024_ = 128;  // how early a frame is handed over, in 1024ths of a refresh
    std::int64_t handedOverAt_ = -1, aimedAt_ = 0;
    int aimedPeriod_ = 0;
    bool sawUnshown_ = false;
    std::int64_t judgedShownAt_ = -1, inTimeFor_ = -1;  // the last frame judged, and the refresh it was in time for
    std::int64_t assumedShownMicros_ = -1;              // for a display that tells no time; -1 before the first

    // The frame counter, as the last frame left it, and its clock against the pacing one.
    Counter counter_;
    bool clocksPaired_ = false;
    std::int64_t frameClockOrigin_ = 0;  // pacing micros at frame-clock 0

    bool idle_ = false;
    bool seenOnce_ = false;  // a frame has been drawn for a display that shows it
    bool returned_ = false;
    double readingBeforeIdle_ = 0;

    bool coastingAllowed_ = true;
    bool coasting_ = false;
    int coastCount_ = 0;
    double coastReading_ = 0;
    std::deque<Sample> samples_;  // the count once a second over the settle span
};

}  // namespace sparks
