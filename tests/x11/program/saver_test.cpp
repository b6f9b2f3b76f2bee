// The full-screen saver on a real X server: what it shows, its status line,
// and the input that ends it.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <poll.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "tests/x11/program/Harness.h"

using namespace harness;

namespace {

// Each test starts the program as a child process, waits in start() for a window that covers the
// screen, then sends input through x and checks how the process ends and what it wrote to stderr.
// GoogleTest builds a new fixture for each test, so every test has its own X session. A Program is
// a local of the test body and is therefore gone before x is.
class SaverTest : public ::testing::Test {
protected:
    // Starts "/S" and waits for its window to cover the screen.
    Window start(Program& p) {
        Window found = 0;
        // The wait also stops once the program has ended, so an early exit fails at once instead
        // of after 10 s. The result is then 0, as on a timeout, and callers must check it before
        // going on.
        waitUntil(
            [&] {
                for (Window w : x.mappedTopLevels()) {
                    XWindowAttributes a;
                    // A window can vanish between the listing and this query; the call then
                    // returns 0 and the window is skipped.
                    if (XGetWindowAttributes(x.dpy(), w, &a) && a.width == x.width() && a.height == x.height())
                        found = w;
                }
                return found != 0 || !p.running();
            },
            10s);
        return found;
    }

    XSession x;
};

// True only for exit status 0: a different status fails, and so does an empty result, since an
// empty optional never equals 0.
bool endsWithin(Program& p, std::chrono::milliseconds t) { return p.waitExit(t) == 0; }

}  // namespace

TEST_F(SaverTest, ShowsColouredParticlesAndAStatusLine) {
    Program p({"/S"});
    const Window w = start(p);
    ASSERT_NE(w, 0u) << p.stderrText();

    XSession::Colours seen;
    EXPECT_TRUE(waitUntil([&] { return (seen = x.colours(x.root())).distinct >= 5; }, patience))
        << "lit pixels " << seen.lit << ", colours " << seen.distinct;

    const std::regex status(R"(^-?[0-9.]+(e-?[0-9]+)?,-?[0-9.]+(e-?[0-9]+)?,[0-9.]+$)");
    std::string title;
    EXPECT_TRUE(waitUntil([&] { return std::regex_match(title = x.title(w), status); }, patience))
        << '"' << title << '"';

    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(x.dpy(), w, &a));
    EXPECT_EQ(a.x, 0);
    EXPECT_EQ(a.y, 0);
    EXPECT_TRUE(a.override_redirect) << "without a window manager the saver stays on top by itself";

    x.key("a");
    EXPECT_TRUE(endsWithin(p, patience));
    EXPECT_EQ(p.stderrText(), "");
}

// --status, wherever it stands: each new status line on stderr as well, as
// the title shows it; without it, nothing.
TEST_F(SaverTest, StatusSwitchEchoesEachNewStatusLine) {
    const std::regex echoed(R"(sparks: status -?[0-9.]+(e-?[0-9]+)?,-?[0-9.]+(e-?[0-9]+)?,[0-9.]+)");
    for (const auto& args : std::vector<std::vector<std::string>>{{"/S", "--status"}, {"--status", "/s"}}) {
        SCOPED_TRACE(testing::PrintToString(args));
        Program p(args);
        const Window w = start(p);
        ASSERT_NE(w, 0u) << p.stderrText();
        std::vector<std::string> lines;
        ASSERT_TRUE(waitUntil(
            [&] {
                lines.clear();
                std::istringstream text(p.stderrText());
                for (std::string line; std::getline(text, line);) lines.push_back(line);
                return lines.size() >= 3;
            },
            15s))
            << p.stderrText();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_TRUE(std::regex_match(lines[i], echoed)) << lines[i];
            if (i > 0) {
                EXPECT_NE(lines[i], lines[i - 1]) << "a line is echoed once";
            }
        }
        // What the title says was echoed before it was set.
        std::string title;
        EXPECT_TRUE(waitUntil(
            [&] {
                title = x.title(w);
                return !title.empty() && p.stderrText().find("sparks: status " + title + "\n") != std::string::npos;
            },
            5s))
            << '"' << title << "\" " << p.stderrText();
        x.key("space");
        EXPECT_TRUE(endsWithin(p, patience));
    }
    Program quiet({"/S"});
    ASSERT_NE(start(quiet), 0u);
    std::this_thread::sleep_for(2s);  // several status lines in the title
    x.key("space");
    EXPECT_TRUE(endsWithin(quiet, patience));
    EXPECT_EQ(quiet.stderrText(), "");
}

// A host that reads the saver's stderr late or never (a screen-saver daemon's
// pipe): the echo drops what does not fit, and the saver goes on drawing and
// still ends on a key and on SIGTERM. The FIFO is filled before the first
// status line, so every line meets a full pipe; once drained, the lines that
// come are whole.
TEST_F(SaverTest, StatusEchoIntoAFullPipeNobodyReadsNeverStopsTheSaver) {
    const std::regex echoed(R"(sparks: status -?[0-9.]+(e-?[0-9]+)?,-?[0-9.]+(e-?[0-9]+)?,[0-9.]+)");
    const std::regex statusLine(R"(^-?[0-9.]+(e-?[0-9]+)?,-?[0-9.]+(e-?[0-9]+)?,[0-9.]+$)");
    const std::string fifo = "/tmp/sparks-status-fifo." + std::to_string(getpid());
    std::filesystem::remove(fifo);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Removed {
        std::string path;
        ~Removed() { std::filesystem::remove(path); }
    } removed{fifo};
    for (const bool bySignal : {false, true}) {
        SCOPED_TRACE(bySignal ? "SIGTERM" : "a key");
        // The reader that never reads; and the test's own writer, which fills the pipe.
        const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        const int filler = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(filler, 0);
        const std::string junk(4096, 'x');
        std::size_t filled = 0;
        for (ssize_t n; (n = write(filler, junk.data(), junk.size())) > 0;) filled += static_cast<std::size_t>(n);
        ASSERT_GT(filled, 0u);
        pollfd out{filler, POLLOUT, 0};
        ASSERT_EQ(poll(&out, 1, 0), 0) << "the pipe is not full";

        Program p({"/S", "--status"}, {}, {}, fifo);
        const Window w = start(p);
        ASSERT_NE(w, 0u);
        // The frame loop runs on: the title keeps changing long after the first
        // status line met the full pipe.
        std::string first, title;
        EXPECT_TRUE(waitUntil([&] { return std::regex_match(first = x.title(w), statusLine); }, 10s)) << first;
        EXPECT_TRUE(
            waitUntil([&] { return (title = x.title(w)) != first && std::regex_match(title, statusLine); }, 10s))
            << "the title stayed \"" << first << '"';
        if (bySignal) {
            kill(p.pid(), SIGTERM);
        } else {
            // Drained, the pipe takes new lines again, whole.
            std::string text;
            char buf[65536];
            for (ssize_t n; (n = read(reader, buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
            EXPECT_EQ(text.find_first_not_of('x'), std::string::npos) << "a line was written into the full pipe";
            std::vector<std::string> lines;
            EXPECT_TRUE(waitUntil(
                [&] {
                    for (ssize_t n; (n = read(reader, buf, sizeof buf)) > 0;)
                        text.append(buf, static_cast<std::size_t>(n));
                    lines.clear();
                    std::istringstream in(text.substr(filled));
                    for (std::string line; std::getline(in, line);) lines.push_back(line);
                    return lines.size() >= 2;
                },
                15s))
                << text.substr(filled);
            for (const std::string& line : lines) EXPECT_TRUE(std::regex_match(line, echoed)) << line;
            // Full again for the key.
            for (ssize_t n; (n = write(filler, junk.data(), junk.size())) > 0;) {}
            x.key("a");
        }
        const auto status = p.waitExit(10s);
        EXPECT_EQ(status, 0) << (status ? "status " + std::to_string(*status) : "still running");
        close(filler);
        close(reader);
    }
}

// No GL driver (none where the GL library looks): the window shows, black,
// the case is said in one line, a key ends it, and the saver, drawing
// nothing, takes little processor time.
TEST_F(SaverTest, WithoutAGlDriverShowsABlackWindowSaysSoTakesLittleCpuAndAKeyEndsIt) {
    Program p({"/S"}, {"LIBGL_DRIVERS_PATH=/nonexistent", "MESA_LOADER_DRIVER_OVERRIDE", "GALLIUM_DRIVER"});
    const Window w = start(p);
    ASSERT_NE(w, 0u) << p.stderrText();
    std::this_thread::sleep_for(2s);  // past the start
    const double used = cpuSecondsOver(p.pid(), 5s);
    EXPECT_GE(used, 0);
    EXPECT_LT(used, 1.0) << "of 5 s: the saver draws nothing, and should not spin";
    EXPECT_EQ(x.colours(x.root()).lit, 0);
    x.key("a");
    EXPECT_TRUE(endsWithin(p, 3s));
    // The GL library says what it could not load, in lines of its own; ours is one.
    std::istringstream text(p.stderrText());
    int ours = 0;
    for (std::string line; std::getline(text, line);)
        if (line.rfind("sparks: ", 0) == 0) {
            ++ours;
            EXPECT_EQ(line,
                      "sparks: no OpenGL on this X display (no GL context could be made: no working GL "
                      "driver): the saver shows a black window");
        }
    EXPECT_EQ(ours, 1) << p.stderrText();
}

TEST_F(SaverTest, KeysThatTypeACharacterEndIt) {
    // Characters of any script, whatever the program's locale (it runs in C).
    for (const char* key : {"a", "Escape", "Return", "space", "5", "BackSpace", "Tab", "Cyrillic_a", "EuroSign",
                            "Greek_alpha", "hebrew_aleph"}) {
        Program p({"/S"}, {"LC_ALL=C", "LANG"});
        ASSERT_NE(start(p), 0u) << key;
        x.key(key);
        EXPECT_TRUE(endsWithin(p, patience)) << key;
        EXPECT_EQ(p.stderrText(), "") << key;
    }
}

TEST_F(SaverTest, KeysThatTypeNothingAndWheelNotchesDoNot) {
    Program p({"/s"});
    ASSERT_NE(start(p), 0u);
    for (const char* key : {"Shift_L", "Control_L", "Alt_L", "Left", "F1", "Delete", "Insert", "Pause", "Menu",
                            "Super_L", "Caps_Lock", "Caps_Lock", "Num_Lock", "Num_Lock", "dead_acute"})
        x.key(key);
    for (int wheel = 4; wheel <= 7; ++wheel) {  // up, down, left, right: one notch each
        x.button(wheel, true);
        x.button(wheel, false);
    }
    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(p.running());
    x.key("Escape");
    EXPECT_TRUE(endsWithin(p, patience));
}

TEST_F(SaverTest, ButtonReleaseEndsItButPressDoesNot) {
    Program p({"/S"});
    ASSERT_NE(start(p), 0u);
    x.button(1, true);
    std::this_thread::sleep_for(1000ms);
    EXPECT_TRUE(p.running());
    x.button(1, false);
    EXPECT_TRUE(endsWithin(p, patience));
}

TEST_F(SaverTest, EveryRealButtonsReleaseEndsIt) {
    for (int button : {2, 3, 8, 9}) {  // middle, right, back, forward
        Program p({"/S"});
        ASSERT_NE(start(p), 0u) << button;
        x.button(button, true);
        x.button(button, false);
        EXPECT_TRUE(endsWithin(p, patience)) << button;
    }
}

TEST_F(SaverTest, TwentySixQuickMovesEndItTwentyFiveDoNot) {
    {
        Program p({"/S"});
        ASSERT_NE(start(p), 0u);
        x.moveBurst(25);
        std::this_thread::sleep_for(1000ms);
        EXPECT_TRUE(p.running());
        x.key("a");
        EXPECT_TRUE(endsWithin(p, patience));
    }
    {
        Program p({"/S"});
        ASSERT_NE(start(p), 0u);
        x.moveBurst(26);
        EXPECT_TRUE(endsWithin(p, patience));
    }
}

TEST_F(SaverTest, SecondStartWhileAMainFormWindowExistsShowsNothing) {
    // Any case of the title holds the start back.
    const Window other = XCreateSimpleWindow(x.dpy(), x.root(), 0, 0, 50, 50, 0, 0, 0);
    XStoreName(x.dpy(), other, "screen saver main form");
    x.sync();
    const auto before = x.topLevels().size();
    Program p({"/S"});
    EXPECT_TRUE(endsWithin(p, patience));
    EXPECT_EQ(x.topLevels().size(), before);
    XDestroyWindow(x.dpy(), other);
    x.sync();

    // A running saver does not hold back another: its title is a status line.
    Program first({"/S"});
    ASSERT_NE(start(first), 0u);
    Program second({"/S"});
    EXPECT_TRUE(waitUntil([&] { return x.mappedTopLevels().size() >= 2 || !second.running(); }, 10s));
    EXPECT_TRUE(second.running());
}

TEST_F(SaverTest, DrawsWithoutLoadingTheDialogToolkit) {
    Program p({"/S"});
    ASSERT_NE(start(p), 0u) << p.stderrText();
    // Read only once the window is up, so libraries loaded on the way there are already mapped.
    std::ifstream maps("/proc/" + std::to_string(p.pid()) + "/maps");
    ASSERT_TRUE(maps.is_open());
    int lines = 0;
    for (std::string line; std::getline(maps, line); ++lines)
        for (const char* toolkit : {"libgtk-3", "libgdk-3", "libglib-2.0", "sparks-dialog-gtk"})
            EXPECT_EQ(line.find(toolkit), std::string::npos) << line;
    // An empty listing would pass the loop without checking anything.
    EXPECT_GT(lines, 0);
}

TEST(SaverWithoutDisplay, SaysSoAndFails) {
    Program p({"/S"}, {"DISPLAY=:987"});
    const auto status = p.waitExit(patience);
    ASSERT_TRUE(status.has_value());
    EXPECT_NE(*status, 0);
    EXPECT_EQ(p.stderrText(), "sparks: cannot open X display ':987'\n");
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Must follow InitGoogleTest, which takes its own flags out of argv; what is left at argv[1]
    // is the program's path, or null is passed if there is none.
    harness::programPath = harness::defaultProgramPath(argc > 1 ? argv[1] : nullptr);
    return RUN_ALL_TESTS();
}
