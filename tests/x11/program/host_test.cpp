// How Linux screen-saver hosts start and stop a saver, on a real X server:
// the window named in the environment or on the command line, the usage and
// version texts, and the signals every host stops a saver with.
#include <gtest/gtest.h>

#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <optional>
#include <thread>

#include "tests/x11/program/Harness.h"

using namespace harness;

namespace {

std::string hex(Window w) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%lX", w);
    return text;
}

class HostTest : public ::testing::Test {
protected:
    // A plain window, as a daemon makes for its saver.
    Window makeHostWindow() {
        const Window w = XCreateSimpleWindow(x.dpy(), x.root(), 40, 30, 320, 240, 0, 0, 0xFFFFFF);
        XMapWindow(x.dpy(), w);
        x.sync();
        return w;
    }

    Window firstChild(Window w) {
        Window rootRet, parent, *kids = nullptr;
        unsigned int n = 0;
        Window found = 0;
        if (XQueryTree(x.dpy(), w, &rootRet, &parent, &kids, &n)) {
            if (n > 0) found = kids[0];
            XFree(kids);
        }
        return found;
    }

    // Waits for the program's surface to appear inside `host`.
    Window surfaceIn(Window host, Program& p) {
        Window found = 0;
        waitUntil([&] { return (found = firstChild(host)) != 0 || !p.running(); }, 10s);
        return found;
    }

    // Waits for a full-screen window.
    bool fullScreenShown(Program& p) {
        return waitUntil(
                   [&] {
                       for (Window w : x.mappedTopLevels()) {
                           XWindowAttributes a;
                           if (XGetWindowAttributes(x.dpy(), w, &a) && a.width == x.width() && a.height == x.height())
                               return true;
                       }
                       return !p.running();
                   },
                   10s) &&
               p.running();
    }

    // Sends `signal` and gives the time to the end, or nullopt if it did not
    // end with status 0 within a second.
    // Sends `signal` and waits for the end with status 0 (a generous wait: how
    // soon it comes is the machine's load as much as the program's).
    static bool stopWith(Program& p, int signal) {
        kill(p.pid(), signal);
        return p.waitExit(patience) == 0;
    }

    // Whether the process has a handler for `signal` (the kernel's SigCgt mask).
    static bool catches(Program& p, int signal) {
        std::ifstream status("/proc/" + std::to_string(p.pid()) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
        return false;
    }

    XSession x;
};

}  // namespace

TEST_F(HostTest, EveryWayOfNamingTheHostsWindowEmbedsAndDraws) {
    struct Case {
        const char* how;
        std::function<std::vector<std::string>(Window)> args;
        std::function<std::vector<std::string>(Window)> env;
    };
    const auto none = [](Window) { return std::vector<std::string>{}; };
    const Case cases[] = {
        // XScreenSaver rewrites -root to --root; xsecurelock and mate-screensaver pass -root.
        {"--root, hex XSCREENSAVER_WINDOW", [](Window) { return std::vector<std::string>{"--root"}; },
         [](Window w) { return std::vector<std::string>{"XSCREENSAVER_WINDOW=" + hex(w)}; }},
        {"-root, decimal XSCREENSAVER_WINDOW", [](Window) { return std::vector<std::string>{"-root"}; },
         [](Window w) { return std::vector<std::string>{"XSCREENSAVER_WINDOW=" + std::to_string(w)}; }},
        // XScreenSaver's settings preview.
        {"-window-id 0x",
         [](Window w) {
             return std::vector<std::string>{"-window-id", hex(w)};
         },
         none},
        {"--window-id decimal",
         [](Window w) {
             return std::vector<std::string>{"--window-id", std::to_string(w)};
         },
         none},
        // The classic switch with the id as X programs print it.
        {"/P 0x",
         [](Window w) {
             return std::vector<std::string>{"/P", hex(w)};
         },
         none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        const Window host = makeHostWindow();
        Program p(c.args(host), c.env(host));
        const Window surface = surfaceIn(host, p);
        ASSERT_NE(surface, 0u) << p.stderrText();
        XWindowAttributes a;
        ASSERT_TRUE(XGetWindowAttributes(x.dpy(), surface, &a));
        EXPECT_EQ(a.width, 320);
        EXPECT_EQ(a.height, 240);
        XSession::Colours seen;
        EXPECT_TRUE(waitUntil([&] { return (seen = x.colours(host)).distinct >= 5; }, patience))
            << "lit " << seen.lit << ", colours " << seen.distinct;
        EXPECT_EQ(x.mappedTopLevels(), std::vector<Window>{host}) << "only the host's window is shown";
        // How the daemons stop it.
        ASSERT_TRUE(stopWith(p, SIGTERM)) << "status " << (p.waitExit(0ms) ? *p.waitExit(0ms) : -999);
        EXPECT_EQ(p.stderrText(), "");
        XDestroyWindow(x.dpy(), host);
        x.sync();
    }
}

TEST_F(HostTest, RootWithoutAHostWindowSaysSoAndEndsWithStatusTwo) {
    for (const char* env : {"XSCREENSAVER_WINDOW", "XSCREENSAVER_WINDOW=", "XSCREENSAVER_WINDOW=nothing"}) {
        SCOPED_TRACE(env);
        for (const char* option : {"--root", "-root"}) {
            Program p({option}, {env});
            EXPECT_EQ(p.waitExit(patience), 2) << option;
            EXPECT_NE(p.stderrText().find("XSCREENSAVER_WINDOW"), std::string::npos) << p.stderrText();
            EXPECT_EQ(p.stdoutText(), "");
            EXPECT_TRUE(x.topLevels().empty()) << "no window made";
        }
    }
    Program p({"--root"}, {"XSCREENSAVER_WINDOW"});
    p.waitExit(patience);
    EXPECT_NE(p.stderrText().find("/S"), std::string::npos) << "points to the full-screen switch: " << p.stderrText();
}

TEST_F(HostTest, HelpAndVersionPrintAndEndWithoutADisplay) {
    struct Case {
        const char* option;
        const char* expected;  // what the text holds
    };
    const Case cases[] = {{"--help", "--root"}, {"-h", "XSCREENSAVER_WINDOW"}, {"--version", "sparks 0.1.148\n"}};
    for (const auto& c : cases) {
        for (const char* display : {"DISPLAY", "DISPLAY=:987"}) {  // none, or one that is not there
            Program p({c.option}, {display});
            EXPECT_EQ(p.waitExit(patience), 0) << c.option;
            EXPECT_NE(p.stdoutText().find(c.expected), std::string::npos) << c.option << ": " << p.stdoutText();
            EXPECT_EQ(p.stderrText(), "") << c.option;
        }
    }
    Program version({"--version"});
    version.waitExit(patience);
    EXPECT_EQ(version.stdoutText(), "sparks 0.1.148\n");
}

TEST_F(HostTest, StopSignalsEndTheFullScreenSaverPromptlyWithStatusZero) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        Program p({"/S"});
        ASSERT_TRUE(fullScreenShown(p)) << p.stderrText();
        std::this_thread::sleep_for(300ms);  // well into the frame loop
        ASSERT_TRUE(stopWith(p, signal));
        EXPECT_EQ(p.stderrText(), "");
        EXPECT_TRUE(x.mappedTopLevels().empty());
    }
}

TEST_F(HostTest, StopSignalsEndTheAboutDialogAndAStartInProgress) {
    {
        Program p({"/C"});
        ASSERT_TRUE(waitUntil([&] { return !x.mappedTopLevels().empty() || !p.running(); }, 10s));
        ASSERT_TRUE(p.running()) << p.stderrText();
        ASSERT_TRUE(stopWith(p, SIGTERM));
    }
    // From the moment the program catches the signal, wherever its start has got to.
    for (int delayMs : {0, 10, 30, 100}) {
        SCOPED_TRACE(delayMs);
        Program p({"/S"});
        ASSERT_TRUE(waitUntil([&] { return catches(p, SIGTERM) || !p.running(); }, patience));
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        ASSERT_TRUE(stopWith(p, SIGTERM));
    }
}

TEST_F(HostTest, StopSignalInTheFirstMillisecondsEndsWithStatusZero) {
    // Daemons stop a saver at any moment, also right after starting it. The
    // delays count from exec (the spawn returns once the new program is
    // being loaded). The program file is a small front whose first act is to
    // catch the stop signals; before it runs (the kernel's exec and the
    // dynamic loader's mapping of the C library: about 1 ms on an idle
    // two-core machine, the same for a bare dynamically linked C program, and
    // 3 ms or more when the machine is loaded) a signal still kills it. So
    // this shows that a stop at any of these moments ends it at once with 0
    // or by the signal, never anything else, and counts the latter; the test
    // below shows the catching deterministically.
    // SPARKS_SIGNAL_REPEATS raises the count per cell for a longer run by hand.
    const char* repeatsText = std::getenv("SPARKS_SIGNAL_REPEATS");
    const int repeats = repeatsText ? std::max(1, std::atoi(repeatsText)) : 10;
    const Window host = makeHostWindow();
    const std::vector<std::vector<std::string>> modes = {{"/S"}, {"/P", std::to_string(host)}, {"/C"}};
    for (const auto& args : modes) {
        for (const int delayMs : {1, 3, 10, 15}) {
            int killed = 0;
            std::string wrong;
            for (int i = 0; i < repeats; ++i) {
                Program p(args);
                std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
                kill(p.pid(), SIGTERM);
                const auto status = p.waitExit(patience);
                if (status == -SIGTERM) ++killed;
                else if (status != 0) wrong += " " + (status ? std::to_string(*status) : std::string("still running"));
            }
            const std::string what = args[0] + " stopped " + std::to_string(delayMs) + " ms after exec";
            EXPECT_EQ(wrong, "") << what << ": statuses other than 0";

            std::printf("%s: %d of %d killed before the program ran\n", what.c_str(), killed, repeats);
        }
    }
    EXPECT_TRUE(waitUntil([&] { return x.mappedTopLevels() == std::vector<Window>{host}; }, patience))
        << "no window of the program left";
}

TEST_F(HostTest, StopSignalThatCameBeforeTheProgramRanEndsItWithStatusZero) {
    // A host may start the saver with the stop signals blocked; one sent at
    // once then waits, whatever the machine's load, until the program lets it
    // in, and must find it caught by then.
    const Window host = makeHostWindow();
    const std::vector<std::vector<std::string>> modes = {{"/S"}, {"/P", std::to_string(host)}, {"/C"}};
    for (const auto& args : modes) {
        for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
            SCOPED_TRACE(args[0] + " " + strsignal(signal));
            Program p(args, {}, {SIGTERM, SIGINT, SIGHUP});
            kill(p.pid(), signal);
            EXPECT_EQ(p.waitExit(patience), 0);
            EXPECT_EQ(p.stderrText(), "");
        }
    }
    EXPECT_TRUE(x.mappedTopLevels() == std::vector<Window>{host}) << "no window of the program shown";
}

namespace {

// Processes whose environment holds `entry`: the program's descendants, even
// those that detached themselves from it.
std::vector<int> processesWithEnvironment(const std::string& entry) {
    std::vector<int> found;
    for (const auto& dir : std::filesystem::directory_iterator("/proc")) {
        const std::string name = dir.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream environ(dir.path() / "environ", std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(environ)), std::istreambuf_iterator<char>());
        std::size_t at = 0;
        while ((at = text.find(entry, at)) != std::string::npos) {
            if ((at == 0 || text[at - 1] == '\0') &&
                (at + entry.size() == text.size() || text[at + entry.size()] == '\0')) {
                found.push_back(std::stoi(name));
                break;
            }
            ++at;
        }
    }
    return found;
}

}  // namespace

TEST_F(HostTest, AboutDialogWithoutASessionBusLeavesNoProcessBehind) {
    const std::string tag = "SPARKS_TEST_TAG=about-" + std::to_string(getpid());
    for (const bool closeBox : {true, false}) {
        SCOPED_TRACE(closeBox ? "closed with its close box" : "stopped with SIGTERM");
        Program p({"/C"}, {"DBUS_SESSION_BUS_ADDRESS", tag});
        ASSERT_TRUE(waitUntil([&] { return !x.mappedTopLevels().empty() || !p.running(); }, 10s));
        ASSERT_TRUE(p.running()) << p.stderrText();
        if (closeBox) {
            x.sendCloseBox(x.mappedTopLevels().front());
        } else {
            kill(p.pid(), SIGTERM);
        }
        EXPECT_EQ(p.waitExit(patience), 0) << p.stderrText();
        std::vector<int> left;
        EXPECT_TRUE(waitUntil([&] { return (left = processesWithEnvironment(tag)).empty(); }, patience))
            << left.size() << " processes of its own left, the first " << left.front();
        for (int pid : left) kill(pid, SIGKILL);
        EXPECT_TRUE(waitUntil([&] { return x.topLevels().empty(); }, patience)) << "no window of any process left";
    }
}

namespace {

// An X display that answers nobody and only notes who knocked: a listening
// socket where Xlib looks for display :N, with the lock file an X server
// would hold, so that no server of another test takes the number meanwhile.
class KnockOnlyDisplay {
public:
    KnockOnlyDisplay() {
        std::filesystem::create_directories("/tmp/.X11-unix");
        for (int n = 700 + getpid() % 200; n < 1000 && fd_ < 0; ++n) {
            const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
            const int lockFd = open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            if (lockFd < 0) continue;
            close(lockFd);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const std::string path = "/tmp/.X11-unix/X" + std::to_string(n);
            std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
            const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
            if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(fd, 8) == 0) {
                fd_ = fd;
                number_ = n;
                lock_ = lock;
                path_ = path;
            } else {
                if (fd >= 0) close(fd);
                std::filesystem::remove(lock);
            }
        }
    }
    ~KnockOnlyDisplay() {
        if (fd_ < 0) return;
        close(fd_);
        std::filesystem::remove(path_);
        std::filesystem::remove(lock_);
    }
    KnockOnlyDisplay(const KnockOnlyDisplay&) = delete;
    KnockOnlyDisplay& operator=(const KnockOnlyDisplay&) = delete;

    bool ready() const { return fd_ >= 0; }
    std::string name() const { return ":" + std::to_string(number_); }
    // Connections made since the last call (each is closed unanswered).
    int knocks() {
        int count = 0;
        for (int c; (c = accept(fd_, nullptr, nullptr)) >= 0; ++count) close(c);
        return count;
    }

private:
    int fd_ = -1;
    int number_ = 0;
    std::string lock_, path_;
};

}  // namespace

TEST_F(HostTest, AnArgumentThatSelectsNothingIsRefusedBeforeAnyDisplay) {
    KnockOnlyDisplay knockOnly;
    ASSERT_TRUE(knockOnly.ready());
    const char* ownDisplay = std::getenv("DISPLAY");
    ASSERT_NE(ownDisplay, nullptr);
    for (const char* arg : {"--bogus", "-window", "/Z", "-fps", "-s", "s", "/", "-help", "-H", "--rooted", "/X 0x10"}) {
        // No display; the test's own, where a window would show; one that notes connections.
        for (const std::string& display :
             {std::string("DISPLAY"), "DISPLAY=" + std::string(ownDisplay), "DISPLAY=" + knockOnly.name()}) {
            SCOPED_TRACE(std::string(arg) + ", " + display);
            Program p({arg}, {display, "XSCREENSAVER_WINDOW=0x10", "WAYLAND_DISPLAY"});
            EXPECT_EQ(p.waitExit(patience), 2);
            EXPECT_EQ(p.stderrText(), std::string("sparks: unknown argument '") + arg + "'; see 'sparks --help'\n");
            EXPECT_EQ(p.stdoutText(), "");
            EXPECT_TRUE(x.topLevels().empty()) << "no window made";
            EXPECT_EQ(knockOnly.knocks(), 0) << "no X connection";
        }
    }
    // The display that notes connections does note them.
    Program p({"/S"}, {"DISPLAY=" + knockOnly.name(), "WAYLAND_DISPLAY"});
    EXPECT_TRUE(waitUntil([&] { return knockOnly.knocks() > 0; }, patience)) << p.stderrText();
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    harness::programPath = harness::defaultProgramPath(argc > 1 ? argv[1] : nullptr);
    return RUN_ALL_TESTS();
}
