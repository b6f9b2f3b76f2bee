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
                                 const std::string& dpmsOff = "") {
    std::vector<std::string> env{"DISPLAY=" + display, std::string("LD_PRELOAD=") + SPARKS_REFRESH_STANDIN,
                                 "SPARKS_TEST_REFRESH=" + std::to_string(hz), "SPARKS_TEST_COUNTS=" + counts};
    if (!dpmsOff.empty()) env.push_back("SPARKS_TEST_DPMS_OFF=" + dpmsOff);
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

// At a refresh of 60 or 144 Hz, the count after 60 s reaches what the same
// program reaches beside it where swaps never wait. The two run at once, each
// on its own server, so that the machine's other load falls on both alike.
class RefreshParticlesTest : public testing::TestWithParam<double> {};

TEST_P(RefreshParticlesTest, AsManyParticlesAfterAMinuteAsWhereSwapsNeverWait) {
    const double hz = GetParam();
    Scratch scratch;
    OwnServer waitServer({}, "1920x1080x24"), freeServer({}, "1920x1080x24");
    Program waiting({"/S", "--status"}, standIn(waitServer.display(), hz, scratch.path("wait")));
    Program free({"/S", "--status"}, standIn(freeServer.display(), 0, scratch.path("free")));
    runFor(30s, {&waiting, &free});
    const Counts before = readCounts(scratch.path("wait"));
    runFor(30s, {&waiting, &free});
    const Counts after = readCounts(scratch.path("wait"));
    const double withRefresh = lastParticles(waiting.stderrText()), without = lastParticles(free.stderrText());
    ASSERT_TRUE(waiting.running()) << waiting.stderrText();
    ASSERT_TRUE(free.running()) << free.stderrText();
    ASSERT_GT(without, 100) << "the count climbs where swaps never wait: " << free.stderrText();
    EXPECT_GE(withRefresh, 0.9 * without) << hz << " Hz: " << withRefresh << " particles against " << without;
    EXPECT_EQ(after.interval, 1) << "the swap interval is set to one refresh";
    const double shown = static_cast<double>(after.swaps - before.swaps) / 30;
    const double drawn = static_cast<double>(after.clears - before.clears) / 30;
    // The stand-in, as a display at a swap interval of 1, shows at most one
    // frame per refresh by itself; what the saver must do is hand them over.
    EXPECT_GE(shown, 1) << "frames reach the screen";
    EXPECT_LE(drawn, 8 * hz * 1.02 + 1);
    EXPECT_EQ(after.awake, 0) << "nothing keeps the display awake";
    EXPECT_TRUE(endsWithZero(waiting));
    EXPECT_TRUE(endsWithZero(free));
}

INSTANTIATE_TEST_SUITE_P(Refresh, RefreshParticlesTest, testing::Values(60.0, 144.0),
                         [](const testing::TestParamInfo<double>& param) {
                             return std::to_string(static_cast<int>(param.param)) + "Hz";
                         });

class RefreshTest : public testing::Test {
protected:
    XSession x;
    Scratch scratch;
};

// On a small screen frames cost next to nothing, so a loop that drew all it
// could would draw thousands a second: at most eight are drawn per refresh,
// and the swaps, which wait for the refresh, hold the loop for a small part
// of the time only. Each way the display tells its
// refresh: its modes (RandR), GLX_OML_sync_control, or only the swaps' timing.
TEST_F(RefreshTest, AtMostEightFramesDrawnPerRefreshAndSwapsHandedOverInTime) {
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
        EXPECT_GE(shown, c.hz / 4) << "frames reach the screen";
        EXPECT_LE(drawn, 8 * c.hz * 1.02 + 1);
        EXPECT_LT(static_cast<double>(after.blockedUs - before.blockedUs), 0.5 * 5e6)
            << "swaps handed over before their refresh came hold the loop";
        EXPECT_TRUE(endsWithZero(p));
    }
}

// With the monitor's DPMS level Off: about a frame a second and next to no
// CPU; drawing again soon after it is on; a key while it is off still ends
// the saver. And nothing the saver does keeps the display awake.
TEST_F(RefreshTest, AMonitorThatIsOffGetsAFrameASecondAndAKeyStillEndsIt) {
    int timeout = 0, interval = 0, blanking = 0, exposures = 0;
    XGetScreenSaver(x.dpy(), &timeout, &interval, &blanking, &exposures);
    const std::string counts = scratch.path("dpms"), off = scratch.path("off");
    Program p({"/S"}, standIn(DisplayString(x.dpy()), 60, counts, off));
    ASSERT_TRUE(waitUntil([&] { return readCounts(counts).swaps > 60 || !p.running(); }, 60s)) << p.stderrText();

    for (int round = 0; round < 2; ++round) {
        std::ofstream(off).put('\n');
        std::this_thread::sleep_for(2s);  // noticed within a tick
        const Counts before = readCounts(counts);
        const double cpuBefore = cpuSeconds(p.pid());
        std::this_thread::sleep_for(6s);
        const Counts after = readCounts(counts);
        const double cpu = (cpuSeconds(p.pid()) - cpuBefore) / 6;
        EXPECT_LE(after.clears - before.clears, 6 + 2) << "frames drawn while the monitor is off";
        EXPECT_LE(after.swaps - before.swaps, 6 + 2);
        EXPECT_LT(cpu, 0.05) << "share of a CPU used while the monitor is off";
        std::filesystem::remove(off);
        EXPECT_TRUE(waitUntil([&] { return readCounts(counts).swaps > after.swaps + 30; }, 15s))
            << "drawing again once the monitor is on";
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
