// The saver on a display with a refresh, and with its monitor off: the test
// suite's stand-in (refresh_standin.cpp) preloaded, as such a display on
// Xvfb, where swaps never wait.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/x11/program/Harness.h"

using namespace harness;

namespace {

struct Counts {
    long long swaps = -1, clears = -1, blockedUs = 0;
    int interval = -1;
    long long awake = 0;
};

Counts readCounts(const std::string& path) {
    Counts c;
    std::ifstream(path) >> c.swaps >> c.clears >> c.blockedUs >> c.interval >> c.awake;
    return c;
}

// The particle count of the last status line on stderr; -1 when none came.
double lastParticles(const std::string& text) {
    static const std::regex status("sparks: status [^\n]*,([0-9.]+)\n");
    double particles = -1;
    for (std::sregex_iterator it(text.begin(), text.end(), status), end; it != end; ++it)
        particles = std::stod((*it)[1]);
    return particles;
}

class Scratch {
public:
    Scratch() {
        char name[] = "/tmp/sparks-refresh.XXXXXX";
        if (mkdtemp(name)) dir_ = name;
    }
    ~Scratch() {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    std::string path(const std::string& name) const { return dir_ + "/" + name; }

private:
    std::string dir_;
};

// "/S" with the stand-in at `hz` (0: swaps never wait) on `display`.
std::vector<std::string> standIn(const std::string& display, double hz, const std::string& counts,
                                 const std::string& dpmsOff = "", bool cheapDrawing = false) {
    std::vector<std::string> env{"DISPLAY=" + display, std::string("LD_PRELOAD=") + SPARKS_REFRESH_STANDIN,
                                 "SPARKS_TEST_REFRESH=" + std::to_string(hz), "SPARKS_TEST_COUNTS=" + counts};
    if (!dpmsOff.empty()) env.push_back("SPARKS_TEST_DPMS_OFF=" + dpmsOff);
    if (cheapDrawing) env.push_back("SPARKS_TEST_CHEAP_DRAWING=1");
    return env;
}

// Lets the programs run, reading what they write to stderr as it comes: a
// pipe nobody reads would stop them at their next status line.
void runFor(std::chrono::milliseconds length, std::initializer_list<Program*> programs) {
    for (auto end = std::chrono::steady_clock::now() + length; std::chrono::steady_clock::now() < end;) {
        for (Program* p : programs) p->stderrText();
        std::this_thread::sleep_for(100ms);
    }
}

bool endsWithZero(Program& p) {
    kill(p.pid(), SIGTERM);
    return p.waitExit(10s) == 0;
}

class RefreshTest : public testing::Test {
protected:
    XSession x;
    Scratch scratch;
};

// On a small screen frames cost next to nothing, so a loop that drew all it
// could would draw thousands a second: at most eight are drawn per refresh,
// nearly every refresh gets a frame (a loop that hands frames over at the
// wrong moment misses one refresh in two or more), and the swaps, which wait
// for the refresh, hold the loop for a small part of the time only. Each way
// the display tells its refresh: its modes (RandR), GLX_OML_sync_control, or
// only the swaps' timing.
TEST_F(RefreshTest, AtMostEightFramesDrawnPerRefreshAndEveryRefreshHandedAFrameInTime) {
    const struct {
        double hz;
        const char* report;
    } cases[] = {{60, "randr"}, {144, "randr"}, {75, "oml"}, {120, "none"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.hz) + " Hz told by " + c.report);
        OwnServer server({}, "320x240x24");
        const std::string counts = scratch.path(std::string("small-") + c.report);
        std::vector<std::string> env = standIn(server.display(), c.hz, counts);
        env.push_back(std::string("SPARKS_TEST_REFRESH_REPORT=") + c.report);
        Program p({"/S"}, env);
        ASSERT_TRUE(waitUntil([&] { return readCounts(counts).swaps > 100 || !p.running(); }, 60s));
        std::this_thread::sleep_for(4s);  // the swaps' timing measured, where they alone tell it
        const Counts before = readCounts(counts);
        std::this_thread::sleep_for(5s);
        const Counts after = readCounts(counts);
        ASSERT_TRUE(p.running()) << p.stderrText();
        const double shown = static_cast<double>(after.swaps - before.swaps) / 5;
        const double drawn = static_cast<double>(after.clears - before.clears) / 5;
        EXPECT_GE(shown, 0.9 * c.hz) << "refreshes that got a frame";
        EXPECT_LE(drawn, 8 * c.hz * 1.02 + 1);
        EXPECT_LT(static_cast<double>(after.blockedUs - before.blockedUs), 0.5 * 5e6)
            << "swaps handed over before their refresh came hold the loop";
        EXPECT_TRUE(endsWithZero(p));
    }
}

// Once the count has settled, frames cheap to draw (the stand-in makes the
// particles' drawing free): the frames drawn are about those shown, one a
// refresh, and those the frame counter counts, about 30 a second, where
// eight a refresh were drawn while it climbed; and the count stays. At
// 144 Hz the count settles within some four minutes.
TEST_F(RefreshTest, OnceTheCountSettlesFramesDrawnAreAboutTheFramesShown) {
    constexpr double hz = 144;
    OwnServer server({}, "320x240x24");
    const std::string counts = scratch.path("settled");
    Program p({"/S", "--status"}, standIn(server.display(), hz, counts, "", true));
    ASSERT_TRUE(waitUntil([&] { return readCounts(counts).swaps > 100 || !p.running(); }, 60s));
    double perShown = 0, shown = 0, climbing = 0, countThen = 0;
    const auto measure = [&] {
        const Counts before = readCounts(counts);
        runFor(10s, {&p});
        const Counts after = readCounts(counts);
        shown = static_cast<double>(after.swaps - before.swaps) / 10;
        perShown = static_cast<double>(after.clears - before.clears) / std::max(1.0, shown * 10);
    };
    for (auto end = std::chrono::steady_clock::now() + 7min; std::chrono::steady_clock::now() < end;) {
        measure();
        ASSERT_TRUE(p.running()) << p.stderrText();
        if (climbing == 0) climbing = perShown;
        if (perShown < 2) break;
    }
    // The span in which it began to coast holds some climbing too: the
    // figures are the next span's, wholly settled.
    measure();
    ASSERT_TRUE(p.running()) << p.stderrText();
    countThen = lastParticles(p.stderrText());
    EXPECT_GT(climbing, 4) << "frames drawn per frame shown while the count climbs";
    EXPECT_LE(perShown, 1.5) << "frames drawn per frame shown once it has settled";
    EXPECT_GE(shown, 0.9 * hz) << "refreshes that got a frame";
    runFor(20s, {&p});
    const double countNow = lastParticles(p.stderrText());
    EXPECT_GT(countThen, 3000) << p.stderrText().substr(p.stderrText().size() - 300);
    EXPECT_GE(countNow, 0.98 * countThen) << "the count where it had settled";
    EXPECT_TRUE(endsWithZero(p));
}

// With the monitor's DPMS level Off: about a frame a second and next to no
// CPU; drawing again soon after it is on, from the count it had; a key while
// it is off still ends the saver. And nothing the saver does keeps the display awake.
TEST_F(RefreshTest, AMonitorThatIsOffGetsAFrameASecondAndAKeyStillEndsIt) {
    int timeout = 0, interval = 0, blanking = 0, exposures = 0;
    XGetScreenSaver(x.dpy(), &timeout, &interval, &blanking, &exposures);
    const std::string counts = scratch.path("dpms"), off = scratch.path("off");
    Program p({"/S", "--status"}, standIn(DisplayString(x.dpy()), 60, counts, off));
    ASSERT_TRUE(waitUntil([&] { return readCounts(counts).swaps > 60 || !p.running(); }, 60s)) << p.stderrText();
    runFor(15s, {&p});  // the count climbs

    for (int round = 0; round < 2; ++round) {
        const double countBefore = lastParticles(p.stderrText());
        std::ofstream(off).put('\n');
        runFor(2s, {&p});  // noticed within a tick
        const Counts before = readCounts(counts);
        const double cpuBefore = cpuSeconds(p.pid());
        runFor(6s, {&p});
        const Counts after = readCounts(counts);
        const double cpu = (cpuSeconds(p.pid()) - cpuBefore) / 6;
        EXPECT_LE(after.clears - before.clears, 6 + 2) << "frames drawn while the monitor is off";
        EXPECT_LE(after.swaps - before.swaps, 6 + 2);
        EXPECT_LT(cpu, 0.05) << "share of a CPU used while the monitor is off";
        std::filesystem::remove(off);
        EXPECT_TRUE(waitUntil([&] { return readCounts(counts).swaps > after.swaps + 30; }, 15s))
            << "drawing again once the monitor is on";
        // The frames drawn a second apart while it was off were no measure of
        // the machine: the count goes on from where it was.
        runFor(2s, {&p});
        const double countAfter = lastParticles(p.stderrText());
        EXPECT_GT(countBefore, 100) << "climbed before the monitor went off";
        EXPECT_GE(countAfter, 0.8 * countBefore) << "2 s after the monitor is on again";
    }

    std::ofstream(off).put('\n');
    std::this_thread::sleep_for(2s);
    x.key("a");
    EXPECT_EQ(p.waitExit(10s), 0) << p.stderrText();
    EXPECT_EQ(readCounts(counts).awake, 0) << "nothing keeps the display awake";
    int timeoutAfter = 0, intervalAfter = 0, blankingAfter = 0, exposuresAfter = 0;
    XGetScreenSaver(x.dpy(), &timeoutAfter, &intervalAfter, &blankingAfter, &exposuresAfter);
    EXPECT_EQ(timeoutAfter, timeout);
    EXPECT_EQ(intervalAfter, interval);
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    harness::programPath = harness::defaultProgramPath(argc > 1 ? argv[1] : nullptr);
    return RUN_ALL_TESTS();
}
