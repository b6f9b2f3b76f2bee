// The frame loop's pace on the recording platform: a fake display with a
// refresh, one fake clock for the pacer and the frame counter, a fake count,
// and a script of what comes while the loop waits.
#include <functional>
#include <set>
#include <map>
#include <memory>
#include <string>

#include "scene/FramePacer.h"
#include "tests/support/FrameCounterModel.h"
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
        glrec::recorder().onClear = [](void* test) { static_cast<PacedLoopTest*>(test)->drawing(); };
        glrec::recorder().onClearContext = this;
        fake.onProcessEvents = [this] {
            runDue();
            if (now() >= endAt) running->onKeyPress('x');
        };
    }

    ~PacedLoopTest() override {
        glrec::recorder().recording = true;
        glrec::recorder().onClear = nullptr;
    }

    static std::int64_t now() { return glrec::recorder().pacingMicros; }

    void setNow(std::int64_t t) {
        glrec::recorder().pacingMicros = t;
        glrec::recorder().elapsedMs = static_cast<std::int32_t>(t / ms);
        if (shownAgainAt > 0 && t >= shownAgainAt) {
            fake.display.shown = true;
            if (tellsShownAt) fake.display.shownAtMicros = shownAgainAt;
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

    // A frame is drawn in `drawTime` of the clock from its first call, and
    // then handed over or kept back.
    void drawing() {
        frameBegan = now();
        setNow(now() + drawTime(frames.size() + 1));
    }
    void presented(bool handedOver) {
        frames.push_back({frameBegan, handedOver});
        if (handedOver && onePerRefresh) {
            // The display shows it at its next refresh, and takes another then.
            const std::int64_t period = 1'000'000'000 / fake.display.refreshMilliHz;
            fake.display.shown = false;
            shownAgainAt = composeLatency > 0 ? std::max(now() + composeLatency, lastShown + period)
                                              : refreshPhase + ((now() - refreshPhase) / period + 1) * period;
            lastShown = shownAgainAt;
            reached.push_back(shownAgainAt);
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
    bool tellsShownAt = false;   // and tells when it showed it
    std::int64_t refreshPhase = 0;
    // Where not 0, the display composites on demand: a frame is shown this
    // long after its hand-over, and no sooner than a refresh after the last.
    std::int64_t composeLatency = 0;
    std::int64_t lastShown = 0;
    std::vector<std::int64_t> reached;  // the refresh each frame handed over reached
    std::int64_t shownAgainAt = 0;
    std::int64_t frameBegan = 0;
    std::int64_t endAt = 0;
    Mainform* running = &form;  // the form whose loop runs
    int waits = 0;
    std::vector<Frame> frames;
};

}  // namespace

TEST_F(PacedLoopTest, FramesKeepToAGridOfTheRefreshAndOneARefreshIsHandedOver) {
    struct Case {
        const char* what;
        int refreshMilliHz;
        double count;
        std::int64_t drawMicros, lateWake;
        int framesPerSecond, shownPerSecond;
        double reading;  // the frame counter's
    };
    const Case cases[] = {
        {"60 Hz: eight frames a refresh", 60000, 100, 0, 0, 480, 60, 29},
        {"144 Hz: eight frames a refresh", 144000, 100, 0, 0, 1152, 144, 30},
        {"no refresh told: as at 60 Hz, each handed over", 0, 100, 0, 0, 480, 480, 29},
        {"waking late takes nothing from the next slot", 60000, 100, 1500, 500, 480, 60, 29},
        {"frames longer than a slot come one after the other", 60000, 100, 5000, 0, 200, 60, 29},
        {"60 Hz at the most particles: two a refresh", 60000, 10000, 0, 0, 120, 60, 27},
        {"75 Hz at the most particles: one a refresh", 75000, 10000, 0, 0, 75, 75, 26},
        {"144 Hz at the most particles: one a refresh", 144000, 10000, 0, 0, 144, 144, 29},
        {"the most particles, frames slower than the refresh: each shown", 60000, 10000, 25000, 0, 40, 40, 21},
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
        EXPECT_EQ(framesIn(2 * second, 4 * second, true), 2 * c.shownPerSecond);
        EXPECT_EQ(Peer::fps(f), c.reading);
    }
}

TEST_F(PacedLoopTest, AFrameThatMissedItsSlotLeavesTheNextFreeAtOnce) {
    fake.display.refreshMilliHz = 60000;
    Peer::setCount(form, 100);
    // The 100th frame takes 10 ms, almost five slots of 2.08 ms.
    drawTime = [](std::size_t frame) { return frame == 100 ? 10 * ms : std::int64_t{0}; };
    run(1 * second);
    ASSERT_GT(frames.size(), 150u);
    const std::int64_t slot = (2083334 + 999) / 1000;  // a 60th of a second in eight, rounded up
    for (std::size_t i = 90; i < 99; ++i) EXPECT_LE(frames[i].at - frames[i - 1].at, slot) << "on the grid before";
    EXPECT_EQ(frames[100].at, frames[99].at + 10 * ms) << "at once";
    EXPECT_EQ(framesIn(frames[100].at + 1, frames[100].at + 1 + 100 * ms), 48) << "eight a refresh from there";
}

// The hand-over: a display that shows one frame a refresh, on a grid of its
// own, and tells when it showed the last; the loop wakes late by a part of a
// refresh. Every refresh gets a new frame, handed over shortly before it; the
// other frames are drawn in full and kept back. Where waking late makes the
// first lead too short, the pacer learns a longer one. A display that
// composites a few milliseconds after each hand-over shows every frame that
// much after its refresh; aimed at a refresh after that, each next frame
// would come that much later again, and a refresh in every few would go
// without one.
TEST_F(PacedLoopTest, EveryRefreshGetsAFrameHandedOverShortlyBeforeIt) {
    struct Case {
        const char* what;
        int refreshMilliHz;
        std::int64_t lateWake;
        bool tells;
        std::int64_t composeLatency;
    };
    const Case cases[] = {
        {"60 Hz", 60000, 0, true, 0},
        {"144 Hz", 144000, 0, true, 0},
        {"60 Hz, waking 3 ms late", 60000, 3000, true, 0},
        {"144 Hz, waking 1.5 ms late", 144000, 1500, true, 0},
        {"60 Hz, the display tells only that it showed", 60000, 0, false, 0},
        {"60 Hz, composited 2.75 ms after the hand-over", 60000, 0, true, 2750},
        {"144 Hz, composited 1.5 ms after the hand-over", 144000, 0, true, 1500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake.startAnotherRun();
        Mainform f(fake);
        f.load();
        running = &f;
        Peer::setCount(f, 100);
        fake.display = platform::DisplayTiming{};
        fake.display.refreshMilliHz = c.refreshMilliHz;
        onePerRefresh = true;
        tellsShownAt = c.tells;
        refreshPhase = 3333;
        lateWake = c.lateWake;
        composeLatency = c.composeLatency;
        lastShown = 0;
        frames.clear();
        reached.clear();
        shownAgainAt = 0;
        setNow(0);
        endAt = 10 * second;
        EXPECT_TRUE(ends([&f] { f.mainloop(); }));
        const std::int64_t period = 1'000'000'000 / c.refreshMilliHz;
        // From 2 s on: which refreshes got a frame.
        std::set<std::int64_t> refreshes;
        for (std::int64_t r : reached)
            if (r >= 2 * second && r < 9 * second) refreshes.insert(r);
        const auto all = static_cast<double>(7 * second / period);
        EXPECT_GE(static_cast<double>(refreshes.size()), 0.97 * all) << "refreshes shown";
        int early = 0, handedOver = 0;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            if (!frames[i].handedOver || frames[i].at < 2 * second) continue;
            ++handedOver;
            if (c.composeLatency > 0) continue;  // no grid of its own
            // The refresh it reached is the first after it: not a whole refresh early.
            const std::int64_t next = refreshPhase + ((frames[i].at - refreshPhase) / period + 1) * period;
            early += next - frames[i].at > period / 2;
        }
        EXPECT_LE(early, handedOver / 50) << "handed over more than half a refresh before it";
        EXPECT_GT(framesIn(2 * second, 9 * second), 3 * framesIn(2 * second, 9 * second, true))
            << "the others drawn in full and kept back";
    }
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

// The display off for half a minute, then back: the frames drawn meanwhile, a
// second apart, are the pacer's, not the machine's speed, and the count the
// controller had is the count it goes on from.
TEST_F(PacedLoopTest, TheCountIsKeptAcrossAnIdleSpell) {
    fake.display.refreshMilliHz = 60000;
    Peer::setMovingCount(form, 2000);
    double before = 0, after = 0;
    for (std::int64_t t = 100 * ms; t < 40 * second; t += 100 * ms) at(t, [] {});
    at(5 * second, [&] {
        before = Peer::lod(form).getSettingScaled("Triangles");
        fake.display.on = false;
    });
    at(35 * second, [&] { fake.display.on = true; });
    at(37 * second, [&] { after = Peer::lod(form).getSettingScaled("Triangles"); });
    run(38 * second);
    EXPECT_GT(before, 2000) << "climbing before";
    EXPECT_GE(after, 0.98 * before) << "2 s after the return";
    EXPECT_EQ(framesIn(6 * second, 35 * second), 29) << "one a second while off";
    EXPECT_GE(Peer::fps(form), 29) << "the reading after the return";
}

// Where nothing was ever seen (no GL from the start, a display off from the
// start) there is no count to keep: the controller runs on the frame a
// second, and its status line comes into the title as ever.
TEST_F(PacedLoopTest, NothingEverSeenStillWritesTheStatusLine) {
    struct Case {
        const char* what;
        bool on, drawable;
    };
    for (const Case c : {Case{"nothing drawable", true, false}, Case{"display off", false, true}}) {
        SCOPED_TRACE(c.what);
        fake.startAnotherRun();
        Mainform f(fake);
        f.load();
        running = &f;
        fake.display = platform::DisplayTiming{};
        fake.display.on = c.on;
        fake.display.drawable = c.drawable;
        setNow(0);
        for (std::int64_t t = 100 * ms; t < 12 * second; t += 100 * ms) at(t, [] {});
        endAt = 11 * second;
        EXPECT_TRUE(ends([&f] { f.mainloop(); }));
        script.clear();
        EXPECT_NE(fake.windows[f.hWnd()].title, "") << "the controller's status line";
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
    EXPECT_EQ(std::count(fake.calls.begin(), fake.calls.end(), "swapBuffers(1001)"), 1) << "the first resize frame";
    EXPECT_EQ(std::count(fake.calls.begin(), fake.calls.end(), "keepFrameBack(1001)"), 1)
        << "the second, in the same refresh";
    EXPECT_FALSE(fake.called("waitForEvents")) << "drawn at once, one after the other";

    fake.calls.clear();
    run(10 * ms);
    const auto first = std::find_if(fake.calls.begin(), fake.calls.end(), [](const std::string& call) {
        return call == "swapBuffers(1001)" || call == "keepFrameBack(1001)";
    });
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

namespace {

// The pacer alone, with the counter's model in place of a scene: minutes of
// frames in a moment, the count as the test sets it.
class CoastingTest : public testing::Test {
protected:
    CoastingTest() {
        glrec::recorder().clear();
        setNow(0);
        fake.onWait = [](std::int64_t until) { setNow(std::max(now(), until)); };
        fake.onPresent = [this](bool handedOver) { frames.push_back({now(), handedOver}); };
    }

    static std::int64_t now() { return glrec::recorder().pacingMicros; }
    static void setNow(std::int64_t t) {
        glrec::recorder().pacingMicros = t;
        glrec::recorder().elapsedMs = static_cast<std::int32_t>(t / ms);
    }

    void run(std::int64_t until) {
        while (now() < until) {
            pacer->waitForSlot(dc);
            counter.frame(glrec::recorder().elapsedMs);
            setNow(now() + drawMicros);
            pacer->present(dc, count, counter.state());
        }
    }

    double perSecond(std::int64_t from, std::int64_t to, bool handedOverOnly = false) const {
        int n = 0;
        for (const Frame& f : frames) n += f.at >= from && f.at < to && (f.handedOver || !handedOverOnly);
        return n / (static_cast<double>(to - from) / second);
    }

    static constexpr platform::DeviceContext dc = 7;
    platform::fake::FakePlatform fake;
    std::unique_ptr<FramePacer> pacer = std::make_unique<FramePacer>(fake);
    FrameCounterModel counter;
    int count = 5000;
    std::int64_t drawMicros = 0;
    std::vector<Frame> frames;
};

}  // namespace

// A count that stays put is settled after a minute: from then on one frame a
// refresh and those the counter counts, at the same reading; costlier frames
// (the reading falls) or a falling count climb again, and a count that stays
// put again coasts again.
TEST_F(CoastingTest, CoastsOnceSettledAndClimbsAgainWhenTheReadingOrTheCountFalls) {
    for (const int hz : {60, 144}) {
        SCOPED_TRACE(std::to_string(hz) + " Hz");
        fake.display = platform::DisplayTiming{};
        fake.display.refreshMilliHz = hz * 1000;
        run(50 * second);
        EXPECT_FALSE(pacer->coasting()) << "a minute has not passed";
        const double climbingReading = counter.reading;
        EXPECT_NEAR(perSecond(40 * second, 50 * second), 8 * hz, 1);
        run(80 * second);
        EXPECT_TRUE(pacer->coasting());
        const double drawn = perSecond(70 * second, 80 * second), shown = perSecond(70 * second, 80 * second, true);
        EXPECT_NEAR(shown, hz, 1) << "every refresh";
        EXPECT_LE(drawn, hz + 31) << "and the frames the counter counts";
        EXPECT_GE(counter.reading, climbingReading) << "at the reading it had";

        drawMicros = 40 * ms;  // the machine is busy
        run(85 * second);
        EXPECT_LT(counter.reading, climbingReading - FramePacer::readingDrop);
        EXPECT_FALSE(pacer->coasting()) << "climbing again when the reading falls";
        drawMicros = 0;
        run(100 * second);
        EXPECT_FALSE(pacer->coasting());
        EXPECT_NEAR(perSecond(90 * second, 100 * second), 8 * hz, 1);
        run(160 * second);
        EXPECT_TRUE(pacer->coasting()) << "settled again";

        count = 4800;
        run(161 * second);
        EXPECT_FALSE(pacer->coasting()) << "climbing again when the count falls";
        count = 5000;
        frames.clear();
        pacer = std::make_unique<FramePacer>(fake);
        counter = FrameCounterModel{};
        setNow(0);
    }
}

TEST_F(CoastingTest, NeverWhereTheCountKeepsMoving) {
    fake.display.refreshMilliHz = 60000;
    for (std::int64_t t = 0; t < 300 * second; t += 10 * second) {
        count += 100;  // some 12 % a minute at 5000
        run(t + 10 * second);
        ASSERT_FALSE(pacer->coasting()) << t / second << " s";
    }
    pacer->allowCoasting(false);
    run(400 * second);
    EXPECT_FALSE(pacer->coasting()) << "nor where it is not allowed";
}
