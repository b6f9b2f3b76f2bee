// The display failing the program: a server with no client slot to spare for
// GLUT's connection, a server that dies during set-up, one that accepts the
// connection and never answers, and one stopped while the saver runs. Each
// case starts a server (or a stand-in) of its own, which it may kill.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/x11/program/Harness.h"

using namespace harness;

extern char** environ;

namespace {

std::string describe(std::optional<int> status) {
    if (!status) return "still running";
    if (*status < 0) return std::string("killed by ") + strsignal(-*status);
    return "status " + std::to_string(*status);
}

// A host's window for "/P" on the server, outliving the connection that made
// it; its id as text, "" when the server would not have it.
std::string hostWindowOn(const OwnServer& server) {
    Display* d = XOpenDisplay(server.display().c_str());
    if (!d) return "";
    const Window host = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 200, 150, 0, 0, 0);
    XMapWindow(d, host);
    XSetCloseDownMode(d, RetainPermanent);
    XSync(d, False);
    XCloseDisplay(d);
    return std::to_string(host);
}

// A display that accepts connections and never says a word, as a hung server
// does: a listening socket where X clients look for display :N (the abstract
// name and the file), on a number no server holds, kept by its lock file.
class SilentDisplay {
public:
    SilentDisplay() {
        for (int n = 900; n < 1000 && number_ < 0; ++n) {
            const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
            const int fd = open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd < 0) continue;
            close(fd);
            const std::string path = "/tmp/.X11-unix/X" + std::to_string(n);
            if (std::filesystem::exists(path) || !listenOn(path, false) || !listenOn(path, true)) {
                closeAll();
                std::filesystem::remove(lock);
                continue;
            }
            number_ = n;
            lock_ = lock;
            path_ = path;
        }
        if (number_ < 0) throw std::runtime_error("no display number free for the stand-in");
    }
    ~SilentDisplay() {
        closeAll();
        std::filesystem::remove(path_);
        std::filesystem::remove(lock_);
    }
    SilentDisplay(const SilentDisplay&) = delete;
    SilentDisplay& operator=(const SilentDisplay&) = delete;
    std::string display() const { return ":" + std::to_string(number_); }

private:
    bool listenOn(const std::string& path, bool abstract) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path + (abstract ? 1 : 0), path.c_str(), path.size());
        const socklen_t length =
            static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + (abstract ? 1 : 0));
        std::filesystem::create_directories("/tmp/.X11-unix");
        // Connections wait in the backlog, accepted by the kernel and never read.
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd, 16) != 0) {
            close(fd);
            return false;
        }
        fds_.push_back(fd);
        return true;
    }
    void closeAll() {
        for (int fd : fds_) close(fd);
        fds_.clear();
    }
    int number_ = -1;
    std::string lock_, path_;
    std::vector<int> fds_;
};

bool saysInItsOwnWords(const std::string& text) {
    return text.rfind("sparks: ", 0) == 0 && text.find("freeglut") == std::string::npos &&
           text.find("XIO") == std::string::npos;
}

}  // namespace

TEST(DisplayFailure, NoClientSlotLeftForGlutEndsFromTheProgramWithStatusOne) {
    OwnServer server({"-maxclients", "64"});
    // Every slot but one taken, so the program's own connection is the last.
    std::vector<Display*> held;
    while (held.size() < 200) {
        Display* d = XOpenDisplay(server.display().c_str());
        if (!d) break;
        held.push_back(d);
    }
    ASSERT_GT(held.size(), 10u);
    ASSERT_LT(held.size(), 200u) << "the server has no client limit";
    const Window host = XCreateSimpleWindow(held[0], DefaultRootWindow(held[0]), 0, 0, 200, 150, 0, 0, 0);
    XMapWindow(held[0], host);
    XSync(held[0], False);
    XCloseDisplay(held.back());
    held.pop_back();

    for (const auto& args : std::vector<std::vector<std::string>>{{"/S"}, {"/P", std::to_string(host)}}) {
        SCOPED_TRACE(args[0]);
        Program p(args, {"DISPLAY=" + server.display()});
        const auto status = p.waitExit(20s);
        EXPECT_EQ(status, 1) << describe(status) << "\n" << p.stderrText();
        // Xlib itself prints the server's refusal ("Maximum number of clients
        // reached") when GLUT's connection is turned away; then comes ours,
        // with what GLUT said failed: it could not open the display.
        const std::string ours =
            "sparks: cannot start the frame clock: GLUT failed: failed to open display '" + server.display() + "'\n";
        const std::string& said = p.stderrText();
        EXPECT_TRUE(said.size() >= ours.size() && said.compare(said.size() - ours.size(), ours.size(), ours) == 0)
            << said;
        EXPECT_EQ(said.find("freeglut"), std::string::npos) << said;
    }
    for (Display* d : held) XCloseDisplay(d);
}

TEST(DisplayFailure, ServerDyingAtEachStepOfGlSetUpEndsWithStatusOne) {
    // The server is killed inside the GL library's call, right after the
    // program's own check of the connection: the worst moment for each step.
    // glutInit: on the frame clock's helper thread, where the GL library then
    // faults on a reply that never came; that fault must end the program as
    // the lost display too.
    for (const char* call : {"glXQueryExtension", "glXGetConfig", "glXCreateContext", "glXMakeCurrent", "glutInit"}) {
        for (const char* mode : {"/S", "/P"}) {
            SCOPED_TRACE(std::string(call) + ", " + mode);
            OwnServer server;
            std::vector<std::string> args{mode};
            if (std::string(mode) == "/P") {
                args.push_back(hostWindowOn(server));
                ASSERT_NE(args.back(), "");
            }
            Program p(args, {"DISPLAY=" + server.display(), std::string("LD_PRELOAD=") + SPARKS_STARTUP_INTERPOSE,
                             std::string("SPARKS_TEST_KILL_AT=") + call,
                             "SPARKS_TEST_SERVER_PID=" + std::to_string(server.pid())});
            const auto status = p.waitExit(20s);
            EXPECT_EQ(status, 1) << describe(status) << "\n" << p.stderrText();
            EXPECT_TRUE(saysInItsOwnWords(p.stderrText())) << p.stderrText();
        }
    }
}

TEST(DisplayFailure, ServerDyingAtAnyMomentOfStartUpEndsWithStatusOne) {
    // Moments spread over the whole start, from exec to the first frames,
    // "/S" and "/P" in turn. SPARKS_KILL_SPREAD_STEP_US sets a finer spread
    // for a longer run by hand.
    //
    // The GL library faults now and then on a reply from the dead server
    // that it never checks; the program's fault handler says so as the lost
    // display, on the main thread and on GLUT's helper alike. Up to GLUT's
    // start (the first 200 ms) every run must end with status 1 and the
    // program's own message. Later, while the first frames are drawn on a
    // loaded machine, a crash or two is still tolerated and counted (none
    // in 701 runs by hand, but GLUT's start may come that late); any other
    // ending than status 1 with the program's own message is not.
    const char* stepText = std::getenv("SPARKS_KILL_SPREAD_STEP_US");
    const int stepUs = stepText ? std::max(100, std::atoi(stepText)) : 12500;
    constexpr int kGlutStartedByUs = 200000;
    int crashes = 0, runs = 0;
    std::string failures, crashMoments;
    for (int atUs = 0; atUs <= 400000; atUs += stepUs) {
        OwnServer server;
        std::vector<std::string> args{runs % 2 == 0 ? "/S" : "/P"};
        if (args[0] == "/P") {
            args.push_back(hostWindowOn(server));
            ASSERT_NE(args.back(), "");
        }
        Program p(args, {"DISPLAY=" + server.display()});
        std::this_thread::sleep_for(std::chrono::microseconds(atUs));
        server.kill();
        const auto status = p.waitExit(20s);
        ++runs;
        const std::string moment = args[0] + " at " + std::to_string(atUs) + " us";
        if ((status == -SIGSEGV || status == -SIGBUS) && atUs > kGlutStartedByUs) {
            ++crashes;
            crashMoments += "\n  " + moment + ": " + describe(status);
        } else if (status != 1 || !saysInItsOwnWords(p.stderrText())) {
            failures += "\n  " + moment + ": " + describe(status) + ", said: " + p.stderrText();
        }
    }
    EXPECT_EQ(failures, "");
    EXPECT_LE(crashes * 16, runs) << crashes << " crashes in " << runs << " runs:" << crashMoments;
    std::printf("server killed during start-up %d times: %d crashes%s\n", runs, crashes, crashMoments.c_str());
}

TEST(DisplayFailure, DisplayThatNeverAnswersGivesUpWithinSecondsAndStopSignalsStillEndIt) {
    SilentDisplay silent;
    const std::vector<std::string> env{"DISPLAY=" + silent.display(), "WAYLAND_DISPLAY", "WAYLAND_SOCKET",
                                       "SPARKS_PLATFORM", "XSCREENSAVER_WINDOW=123"};
    const std::string said = "sparks: the X display '" + silent.display() + "' did not answer within 5 s\n";
    for (const auto& args : std::vector<std::vector<std::string>>{{"/S"}, {"/P", "123"}, {"--root"}}) {
        SCOPED_TRACE(args[0]);
        const auto started = std::chrono::steady_clock::now();
        Program p(args, env);
        const auto status = p.waitExit(30s);
        const auto took = std::chrono::steady_clock::now() - started;
        EXPECT_EQ(status, 1) << describe(status);
        EXPECT_EQ(p.stderrText(), said);
        EXPECT_GE(took, 4500ms) << "gave up before the server had its few seconds";
    }
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        Program p({"/S"}, env);
        std::this_thread::sleep_for(1s);  // waiting for the answer by now
        ASSERT_TRUE(p.running()) << p.stderrText();
        kill(p.pid(), signal);
        const auto status = p.waitExit(4s);  // well before the 5 s are up
        EXPECT_EQ(status, 0) << describe(status);
        EXPECT_EQ(p.stderrText(), "");
    }
}

// The X server stopped (SIGSTOP) while the saver draws: the saver, held in a
// call that waits on the server, still ends at once on a stop signal. The
// server is continued in every case, also when the saver did not end.
TEST(DisplayFailure, StopSignalEndsTheSaverWhileItsServerIsStopped) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        for (const char* mode : {"/S", "/P"}) {
            SCOPED_TRACE(std::string(mode) + ", " + strsignal(signal));
            OwnServer server;
            std::vector<std::string> args{mode};
            if (std::string(mode) == "/P") {
                args.push_back(hostWindowOn(server));
                ASSERT_NE(args.back(), "");
            }
            Program p(args, {"DISPLAY=" + server.display()});
            std::this_thread::sleep_for(2s);  // drawing by now
            ASSERT_TRUE(p.running()) << p.stderrText();
            struct Continued {
                pid_t server;
                ~Continued() { kill(server, SIGCONT); }
            } continued{server.pid()};
            kill(server.pid(), SIGSTOP);
            std::this_thread::sleep_for(1s);  // the saver's next call that waits on the server blocks
            kill(p.pid(), signal);
            const auto status = p.waitExit(10s);
            EXPECT_EQ(status, 0) << describe(status) << "\n" << p.stderrText();
        }
    }
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    harness::programPath = harness::defaultProgramPath(argc > 1 ? argv[1] : nullptr);
    return RUN_ALL_TESTS();
}
