// The frame pacer, the frame counter and the level-of-detail controller over
// a simulated clock: minutes of frames in seconds. The pacer and the
// controller are the program's own (scene/FramePacer, lod/LOD); the counter
// is its rules (tests/support/FrameCounterModel.h); the display shows a frame
// handed over at its next refresh and tells when it did. A frame costs a
// fixed part plus a part per particle; no particle is drawn.
//
// Two schedules side by side at each refresh: "climb" draws up to eight
// frames a refresh for good (the schedule before coasting), "coast" the
// program's (climb, then coast once the count has settled).
//
// Usage: pace_replay [--minutes M] [--hz A,B,...] [--frame-us U] [--particle-ns N]
//   --frame-us     a frame's fixed cost in microseconds (default 0)
//   --particle-ns  its cost per particle in nanoseconds (default 0; the
//                  particle pass measures 41 in particles_bench)
// Prints, for each refresh and each minute, the count, the frames drawn and
// shown a second over that minute and the counter's reading; then a summary.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lod/LOD.h"
#include "tests/support/fake/FakePlatform.h"
#include "scene/FramePacer.h"
#include "scene/FrameRate.h"
#include "tests/support/FrameCounterModel.h"
#include "tests/support/GLRecorder.h"

namespace {

using sparks::FramePacer;

constexpr std::int64_t second = 1'000'000;

struct Minute {
    double count = 0, reading = 0, drawn = 0, shown = 0;
    bool coasting = false;
};

class Replay {
public:
    Replay(int milliHz, bool coasting, double frameMicros, double particleNanos)
        : period_(1'000'000'000 / milliHz), frameMicros_(frameMicros), particleNanos_(particleNanos) {
        glrec::recorder().recording = false;
        setNow(0);
        fake_.display.refreshMilliHz = milliHz;
        // A wait ends at its deadline, or when the display shows the frame
        // handed over last (as a frame callback would wake it).
        fake_.onWait = [this](std::int64_t until) {
            if (pendingAt_ > 0 && pendingAt_ <= until) {
                setNow(std::max(now(), pendingAt_));
                show();
            } else {
                setNow(std::max(now(), until));
            }
        };
        fake_.onPresent = [this](bool handedOver) { presented(handedOver); };
        pacer_.allowCoasting(coasting);
        lod_.setTargetFPS(sparks::frame_rate::targetFps);
        // As set-up registers it: 15 particles to begin with.
        lod_.addSetting("Triangles", sparks::frame_rate::fewestParticles, sparks::frame_rate::mostParticles, -0.999);
    }

    std::vector<Minute> run(int minutes) {
        std::vector<Minute> result;
        for (int m = 1; m <= minutes; ++m) {
            const long drawnBefore = drawn_, shownBefore = shown_;
            while (now() < m * 60 * second) frame();
            Minute minute;
            minute.count = count_;
            minute.reading = counter_.reading;
            minute.drawn = static_cast<double>(drawn_ - drawnBefore) / 60;
            minute.shown = static_cast<double>(shown_ - shownBefore) / 60;
            minute.coasting = pacer_.coasting();
            result.push_back(minute);
        }
        return result;
    }

private:
    static std::int64_t now() { return glrec::recorder().pacingMicros; }
    static void setNow(std::int64_t t) {
        glrec::recorder().pacingMicros = t;
        glrec::recorder().elapsedMs = static_cast<std::int32_t>(t / 1000);
    }

    void frame() {
        pacer_.waitForSlot(dc);
        counter_.frame(glrec::recorder().elapsedMs);
        if (counter_.reading != 0) lod_.updateLODLevels(counter_.reading);
        count_ = static_cast<int>(std::nearbyint(lod_.getSettingScaled("Triangles")));
        setNow(now() + static_cast<std::int64_t>(frameMicros_ + particleNanos_ * count_ / 1000));
        pacer_.present(dc, count_, counter_.state());
        fake_.calls.clear();
        ++drawn_;
        // The display shows at its refresh what was handed over before it.
        if (pendingAt_ > 0 && now() >= pendingAt_) show();
    }

    void presented(bool handedOver) {
        if (pendingAt_ > 0 && now() >= pendingAt_) show();
        if (!handedOver) return;
        pendingAt_ = (now() / period_ + 1) * period_;
        fake_.display.shown = false;
    }

    void show() {
        fake_.display.shown = true;
        fake_.display.shownAtMicros = pendingAt_;
        pendingAt_ = 0;
        ++shown_;
    }

    static constexpr platform::DeviceContext dc = 1;
    platform::fake::FakePlatform fake_;
    FramePacer pacer_{fake_};
    sparks::LOD lod_;
    sparks::FrameCounterModel counter_;
    std::int64_t period_;
    double frameMicros_, particleNanos_;
    std::int64_t pendingAt_ = 0;
    int count_ = 15;
    long drawn_ = 0, shown_ = 0;
};

std::vector<int> listOf(const char* text) {
    std::vector<int> values;
    for (const char* p = text; *p;) {
        char* end = nullptr;
        values.push_back(static_cast<int>(std::strtol(p, &end, 10)));
        p = *end == ',' ? end + 1 : end;
        if (end == p && *p) break;
    }
    return values;
}

}  // namespace

int main(int argc, char** argv) {
    int minutes = 20;
    std::vector<int> rates{60, 144};
    double frameMicros = 0, particleNanos = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--minutes")) minutes = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--hz")) rates = listOf(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--frame-us")) frameMicros = std::atof(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--particle-ns")) particleNanos = std::atof(argv[i + 1]);
        else {
            std::fprintf(stderr, "pace_replay: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    std::printf("frame cost: %g us + %g ns a particle; %d minutes\n", frameMicros, particleNanos, minutes);
    for (const int hz : rates) {
        const std::vector<Minute> climb = Replay(hz * 1000, false, frameMicros, particleNanos).run(minutes);
        const std::vector<Minute> coast = Replay(hz * 1000, true, frameMicros, particleNanos).run(minutes);
        std::printf("\n%d Hz          climb (before)                coast (now)\n", hz);
        std::printf("min  count reading drawn/s shown/s   count reading drawn/s shown/s  coasting  count ratio\n");
        for (int m = 0; m < minutes; ++m) {
            const Minute& a = climb[static_cast<std::size_t>(m)];
            const Minute& b = coast[static_cast<std::size_t>(m)];
            std::printf("%3d %6.0f %7.0f %7.1f %7.1f  %6.0f %7.0f %7.1f %7.1f  %8s  %11.3f\n", m + 1, a.count,
                        a.reading, a.drawn, a.shown, b.count, b.reading, b.drawn, b.shown, b.coasting ? "yes" : "no",
                        b.count / a.count);
        }
        const Minute& a = climb.back();
        const Minute& b = coast.back();
        std::printf(
            "last minute: drawn per shown %.2f (climb) %.2f (coast); frames drawn %.2fx fewer; count %.3f of "
            "climb's; refreshes shown %.1f%%\n",
            a.drawn / a.shown, b.drawn / b.shown, a.drawn / b.drawn, b.count / a.count, 100 * b.shown / hz);
    }
    return 0;
}
