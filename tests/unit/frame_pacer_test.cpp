// The frame loop's pace on the recording platform: a fake display with a
// refresh, one fake clock for the pacer and the frame counter, a fake count,
// and a script of what comes while the loop waits.
#include <functional>
#include <map>
#include <string>

#include "scene/FramePacer.h"
#include "tests/unit/SceneFixture.h"

using namespace sparks;

namespace {

constexpr std::int64_t ms = 1000;  // the pacing clock counts microseconds
constexpr std::int64_t second = 1000 * ms;

struct Frame {
    std::int64_t at = 0;
    bool handedOver = false;
};

class PacedLoopTest : public SceneTest {
protected:
    PacedLoopTest() {
        glrec::recorder().recording = false;  // thousands of frames
        fake.onWait = [this](std::int64_t until) { wait(until); };
        fake.onPresent = [this](bool handedOver) { presented(handedOver); };
        fake.onProcessEvents = [this] {
            runDue();
            if (now() >= endAt) running->onKeyPress('x');
        };
    }

    ~PacedLoopTest() override { glrec::recorder().recording = true; }

    static std::int64_t now() { return glrec::recorder().pacingMicros; }

    void setNow(std::int64_t t) {
        glrec::recorder().pacingMicros = t;
        glrec::recorder().elapsedMs = static_cast<std::int32_t>(t / ms);
        if (shownAgainAt > 0 && t >= shownAgainAt) {
            fake.display.shown = true;
            shownAgainAt = 0;
        }
    }

    // Something that comes at `t` and wakes the loop if it waits then.
    void at(std::int64_t t, std::function<void()> what) { script.emplace(t, std::move(what)); }

    void runDue() {
        while (!script.empty() && script.begin()->first <= now()) {
            auto what = script.begin()->second;
            script.erase(script.begin());
            what();
        }
    }

    // Waits end at their deadline (late by `lateWake`), or when something
    // scripted comes before it.
    void wait(std::int64_t until) {
        ++waits;
        if (!script.empty() && script.begin()->first <= until) {
            setNow(std::max(now(), script.begin()->first));
            runDue();
            return;
        }
        setNow(std::max(now(), until + lateWake));
    }

    // A frame's last step: it was drawn since the loop last waited, in
    // `drawTime` of the clock, which has not moved in between.
    void presented(bool handedOver) {
        frames.push_back({now(), handedOver});
        setNow(now() + drawTime(frames.size()));
        if (handedOver && onePerRefresh) {
            // The display shows it at its next refresh, and takes another then.
            const std::int64_t period = 1'000'000'000 / fake.display.refreshMilliHz;
            fake.display.shown = false;
            shownAgainAt = (now() / period + 1) * period;
        }
    }

    // Runs the frame loop from 0 until a key ends it at `until`.
    void run(std::int64_t until) {
        endAt = until;
        EXPECT_TRUE(ends([this] { form.mainloop(); }));
    }

    int framesIn(std::int64_t from, std::int64_t to, bool handedOverOnly = false) const {
        int n = 0;
        for (const Frame& f : frames) n += f.at >= from && f.at < to && (f.handedOver || !handedOverOnly);
        return n;
    }

    std::multimap<std::int64_t, std::function<void()>> script;
    std::function<std::int64_t(std::size_t frame)> drawTime = [](std::size_t) { return std::int64_t{0}; };
    std::int64_t lateWake = 0;
    bool onePerRefresh = false;  // the display shows one frame a refresh
    std::int64_t shownAgainAt = 0;
    std::int64_t endAt = 0;
    Mainform* running = &form;  // the form whose loop runs
    int waits = 0;
    std::vector<Frame> frames;
};

}  // namespace

TEST_F(PacedLoopTest, FramesKeepToAGridOfTheRefresh) {
    struct Case {
        const char* what;
        int refreshMilliHz;
        double count;
        std::int64_t drawMicros, lateWake;
        int framesPerSecond;
        double reading;  // the frame counter's
    };
    const Case cases[] = {
        {"60 Hz: eight frames a refresh", 60000, 100, 0, 0, 480, 29},
        {"144 Hz: eight frames a refresh", 144000, 100, 0, 0, 1152, 30},
        {"no refresh told: as at 60 Hz", 0, 100, 0, 0, 480, 29},
        {"waking late takes nothing from the next slot", 60000, 100, 1500, 500, 480, 29},
        {"frames longer than a slot come one after the other", 60000, 100, 5000, 0, 200, 29},
        {"60 Hz at the most particles: two a refresh", 60000, 10000, 0, 0, 120, 27},
        {"75 Hz at the most particles: one a refresh", 75000, 10000, 0, 0, 75, 26},
        {"144 Hz at the most particles: one a refresh", 144000, 10000, 0, 0, 144, 29},
        {"the most particles, frames slower than the refresh", 60000, 10000, 25000, 0, 40, 21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake.startAnotherRun();
        Mainform f(fake);
        f.load();
        running = &f;
        Peer::setCount(f, c.count);
        fake.display = platform::DisplayTiming{};
        fake.display.refreshMilliHz = c.refreshMilliHz;
        frames.clear();
        setNow(0);
        drawTime = [&c](std::size_t) { return c.drawMicros; };
        lateWake = c.lateWake;
        endAt = 5 * second;
        EXPECT_TRUE(ends([&f] { f.mainloop(); }));
        EXPECT_EQ(framesIn(2 * second, 4 * second), 2 * c.framesPerSecond);
        EXPECT_EQ(framesIn(0, 6 * second, true), static_cast<int>(frames.size())) << "every frame shown";
        EXPECT_EQ(Peer::fps(f), c.reading);
    }
}

TEST_F(PacedLoopTest, AFrameThatMissedItsSlotLeavesTheNextFreeAtOnce) {
    fake.display.refreshMilliHz = 60000;
    Peer::setCount(form, 100);
    // Frame 100 takes 10 ms, almost five slots of 2.08 ms.
    drawTime = [](std::size_t frame) { return frame == 100 ? 10 * ms : std::int64_t{0}; };
    run(1 * second);
    ASSERT_GT(frames.size(), 102u);
    const std::int64_t slotNanos = 2083334;  // a 60th of a second in eight, rounded up
    EXPECT_EQ(frames[98].at, (98 * slotNanos + 999) / 1000) << "on the grid before";
    EXPECT_EQ(frames[100].at, frames[99].at + 10 * ms) << "at once";
    EXPECT_EQ(frames[101].at - frames[100].at, (slotNanos + 999) / 1000) << "a grid again from there";
}

TEST_F(PacedLoopTest, FramesTheDisplayHasNotShownYetAreDrawnInFullAndKeptBack) {
    fake.display.refreshMilliHz = 60000;
    Peer::setCount(form, 100);
    onePerRefresh = true;
    run(2 * second);
    EXPECT_EQ(framesIn(0, 2 * second), 960) << "eight a refresh drawn";
    EXPECT_EQ(framesIn(0, 2 * second, true), 120) << "one a refresh shown";
    // Each refresh: the first frame after the display showed the last one is
    // handed over, the others kept back.
    const std::int64_t period = 1'000'000'000 / 60000;
    for (std::size_t i = 1; i < frames.size(); ++i) {
        const bool newRefresh = frames[i].at / period != frames[i - 1].at / period;
        ASSERT_EQ(frames[i].handedOver, newRefresh) << "frame " << i << " at " << frames[i].at;
    }
    EXPECT_TRUE(fake.called("keepFrameBack(1001)"));
    EXPECT_EQ(Peer::fps(form), 29) << "kept-back frames read as any others: eight a refresh";
}

TEST_F(PacedLoopTest, NobodyCanSeeTheDisplayOneFrameASecondUntilItComesBack) {
    struct Case {
        const char* what;
        bool on, drawable;
    };
    for (const Case c : {Case{"display off", false, true}, Case{"nothing drawable", true, false},
                         Case{"off and nothing drawable", false, false}}) {
        SCOPED_TRACE(c.what);
        fake.startAnotherRun();
        Mainform f(fake);
        f.load();
        running = &f;
        Peer::setCount(f, 100);
        fake.display = platform::DisplayTiming{};
        fake.display.refreshMilliHz = 60000;
        fake.display.shown = false;  // kept back while seen; the one frame a second is handed over all the same
        fake.display.on = c.on;
        fake.display.drawable = c.drawable;
        frames.clear();
        setNow(0);
        waits = 0;
        // Ticks and other traffic wake the wait every 100 ms; the display comes
        // back at 5.55 s.
        int waitsWhileUnseen = 0;
        for (std::int64_t t = 100 * ms; t < 8 * second; t += 100 * ms) at(t, [] {});
        at(5 * second + 550 * ms, [&] {
            fake.display = platform::DisplayTiming{};
            waitsWhileUnseen = waits;
        });
        endAt = 7 * second;
        EXPECT_TRUE(ends([&f] { f.mainloop(); }));
        script.clear();
        EXPECT_EQ(framesIn(0, 5550 * ms), 6) << "one a second";
        EXPECT_EQ(framesIn(0, 5550 * ms, true), 6) << "each handed over";
        EXPECT_LE(waitsWhileUnseen, 55 + 6) << "one wait per wake, not a spin";
        std::size_t back = 0;
        while (back < frames.size() && frames[back].at < 5550 * ms) ++back;
        ASSERT_LT(back, frames.size());
        EXPECT_EQ(frames[back].at, 5550 * ms) << "drawing resumes at once";
        EXPECT_EQ(framesIn(6 * second, 7 * second), 480) << "at its full pace";
    }
}

TEST_F(PacedLoopTest, AKeyWhileTheDisplayIsOffEndsTheSaver) {
    fake.display.on = false;
    at(2500 * ms, [this] { form.onKeyPress('k'); });
    run(10 * second);
    EXPECT_EQ(now(), 2500 * ms) << "ended during the wait, not at its end";
    EXPECT_EQ(framesIn(0, 10 * second), 3);
    EXPECT_EQ(fake.calls.back(), "requestEnd(0)") << "the loop returned at once";
}

TEST_F(PacedLoopTest, TheLoopWaitsAfterItsEventsAndResizeFramesDoNot) {
    fake.display.refreshMilliHz = 60000;
    fake.windows[form.hWnd()].width = 800;
    form.Form_Resize();
    form.Form_Resize();
    EXPECT_EQ(std::count(fake.calls.begin(), fake.calls.end(), "swapBuffers(1001)"), 2) << "the resize frames";
    EXPECT_FALSE(fake.called("waitForEvents")) << "drawn at once, one after the other";

    fake.calls.clear();
    run(10 * ms);
    const auto first = std::find(fake.calls.begin(), fake.calls.end(), "swapBuffers(1001)");
    ASSERT_NE(first, fake.calls.end());
    EXPECT_EQ(*(first + 1), "processPendingEvents()");
    EXPECT_EQ(*(first + 2), "displayTiming(1001)");
    EXPECT_EQ(*(first + 3), "waitForEvents(6251)") << "its third slot: the resize frames had the first two";
}

TEST_F(PacedLoopTest, APreviewClosedDuringTheWaitEndsWithoutAnotherFrame) {
    static bool active = true;
    active = true;
    form.previewMode = true;
    form.screensavermode = false;
    form.previewHooks.isActive = [] { return active; };
    fake.display.on = false;
    at(1500 * ms, [] { active = false; });
    run(10 * second);
    EXPECT_EQ(framesIn(0, 10 * second), 2);
    EXPECT_EQ(now(), 2 * second) << "at the end of that wait";
    EXPECT_EQ(fake.calls.back(), "requestEnd(0)") << "the loop returned at once";
}

TEST(FramePacerRule, FewestFramesPerRefreshThatReadAboveTheTarget) {
    struct Case {
        int refreshMilliHz, frames;
    };
    // At 60 Hz frames a refresh apart read 21, two a refresh 27; from 75 Hz
    // on one a refresh reads 26 and more.
    for (const Case c : {Case{50000, 1}, Case{59940, 2}, Case{60000, 2}, Case{75000, 1}, Case{120000, 1},
                         Case{144000, 1}, Case{240000, 1}})
        EXPECT_EQ(FramePacer::fewestFramesAboveTarget(c.refreshMilliHz), c.frames) << c.refreshMilliHz << " mHz";
}
