// The full-screen saver under the window managers of Debian's desktops and the
// common light ones, on a desktop of two monitors of different sizes: the
// saver covers both monitors, above the manager's own panels, draws, and a key
// or a click on the second monitor ends it.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xinerama.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <stdexcept>

#include "tests/x11/program/Harness.h"

extern char** environ;

using namespace harness;

namespace {

// The server is 2944x1080 (see CMakeLists.txt): a first monitor of 1920x1080
// at the left and a second of 1024x768 at the top right; below the second lies
// a strip that no monitor shows. The second is made first, so the monitor list
// starts with it: a manager told the edge monitors by number must not take
// the list's order for the desktop's.
struct Area {
    int left, top, width, height;
};
constexpr Area kFirstMonitor{0, 0, 1920, 1080};
constexpr Area kSecondMonitor{1920, 0, 1024, 768};
constexpr unsigned long kDesktop = 0x3355AA;  // the root's colour, which no monitor may show

bool splitIntoTwoMonitors() {
    return std::system(
               "xrandr --setmonitor second 1024/270x768/203+1920+0 none && "
               "xrandr --setmonitor first 1920/508x1080/286+0+0 screen >/dev/null") == 0;
}

std::vector<Area> xineramaHeads(::Display* dpy) {
    std::vector<Area> heads;
    int count = 0;
    if (XineramaScreenInfo* info = XineramaQueryScreens(dpy, &count)) {
        for (int i = 0; i < count; ++i) heads.push_back({info[i].x_org, info[i].y_org, info[i].width, info[i].height});
        XFree(info);
    }
    return heads;
}

bool operator==(const Area& a, const Area& b) {
    return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height;
}

bool overlaps(const Area& a, const Area& b) {
    return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height &&
           b.top < a.top + a.height;
}

// How a manager ends up with the saver's window.
enum class Outcome {
    // It spreads the full-screen window over every monitor and stacks it; but
    // one slower than the saver waits for it (a loaded machine) is bypassed
    // too, which covers the monitors as well, so either is right.
    Keeps,
    Bypassed,  // it would keep it to one monitor, so the saver takes the desktop past it
};

struct Manager {
    const char* name;
    std::vector<std::string> command;
    Outcome outcome;
    // A configuration file in the user's home, copied from the packaged one,
    // as a user has it after the first start ("" for none).
    std::string ownConfig = "", packagedConfig = "";
};

struct Input {
    const char* name;
    bool click;  // in the middle of the second monitor; else the key "a" with the pointer there
};

// For the cases' names in failure reports.
void PrintTo(const Manager& m, std::ostream* out) { *out << m.name; }
void PrintTo(const Input& i, std::ostream* out) { *out << i.name; }

// A window manager started as a session would start it, with a home of its
// own (so that runs side by side do not share its settings), stopped at the end.
class WindowManager {
public:
    explicit WindowManager(const Manager& m) : home_(makeHome()) {
        if (!m.ownConfig.empty()) {
            const std::filesystem::path own = std::filesystem::path(home_) / m.ownConfig;
            std::filesystem::create_directories(own.parent_path());
            std::filesystem::copy_file(m.packagedConfig, own);
        }
        std::vector<std::string> args = m.command;
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "HOME=", 5) != 0 && std::strncmp(*e, "XDG_", 4) != 0) env.emplace_back(*e);
        env.push_back("HOME=" + home_);
        // GNOME and MATE's settings in memory: no settings daemon or session bus here.
        env.push_back("GSETTINGS_BACKEND=memory");
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setpgroup(&attributes, 0);  // with the helpers it starts, stopped as one
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        const int rc = posix_spawnp(&pid_, argv[0], &actions, &attributes, argv.data(), envp.data());
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(rc));
    }
    ~WindowManager() {
        if (pid_ > 0) {
            kill(-pid_, SIGTERM);
            if (!waitUntil([&] { return waitpid(pid_, nullptr, WNOHANG) == pid_; }, 5s)) {
                kill(-pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
            }
        }
        std::error_code ignored;
        std::filesystem::remove_all(home_, ignored);
    }
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;
    bool running() { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }
    // Ends the manager with this signal and waits for it; false if it lives on.
    bool end(int signal) {
        ::kill(-pid_, signal);
        const bool ended = waitUntil([&] { return waitpid(pid_, nullptr, WNOHANG) == pid_; }, 10s);
        if (ended) {
            ::kill(-pid_, SIGKILL);  // what it started
            pid_ = -1;
        }
        return ended;
    }

private:
    static std::string makeHome() {
        char dir[] = "/tmp/sparks-wm-home.XXXXXX";
        if (!mkdtemp(dir)) throw std::runtime_error("mkdtemp failed");
        return dir;
    }
    std::string home_;
    pid_t pid_ = -1;
};

class EveryMonitor : public ::testing::TestWithParam<std::tuple<Manager, Input>> {
protected:
    void SetUp() override {
        static const bool split = splitIntoTwoMonitors();  // once per server, which the cases of a run share
        ASSERT_TRUE(split) << "xrandr could not make two monitors";
        const std::vector<Area> heads = xineramaHeads(x.dpy());
        ASSERT_EQ(heads.size(), 2u);
        EXPECT_EQ(heads[0], kSecondMonitor);
        EXPECT_EQ(heads[1], kFirstMonitor);
        XSetWindowBackground(x.dpy(), x.root(), kDesktop);
        XClearWindow(x.dpy(), x.root());
        x.sync();
    }

    Atom atom(const char* name) { return XInternAtom(x.dpy(), name, False); }

    std::vector<long> longs(Window w, const char* property, Atom type) {
        Atom actual = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::vector<long> out;
        if (XGetWindowProperty(x.dpy(), w, atom(property), 0, 1024, False, type, &actual, &format, &count, &after,
                               &data) == Success &&
            data && format == 32) {
            const long* values = reinterpret_cast<const long*>(data);
            out.assign(values, values + count);
        }
        if (data) XFree(data);
        return out;
    }

    // Waits for the manager to announce itself: a check window naming itself,
    // not one that a manager stopped before left behind.
    bool managerAnnounced() {
        return waitUntil(
            [&] {
                const std::vector<long> check = longs(x.root(), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
                return !check.empty() &&
                       longs(static_cast<Window>(check[0]), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW) == check &&
                       !longs(x.root(), "_NET_SUPPORTED", XA_ATOM).empty();
            },
            20s);
    }

    // The saver's own window, wherever a manager has put it, once viewable.
    Window findSaver(Window under) {
        Window rootRet = None, parent = None, *children = nullptr;
        unsigned n = 0;
        Window found = None;
        if (!XQueryTree(x.dpy(), under, &rootRet, &parent, &children, &n)) return None;
        for (unsigned i = 0; i < n && !found; ++i) {
            XWindowAttributes a{};
            if (!XGetWindowAttributes(x.dpy(), children[i], &a) || a.map_state != IsViewable) continue;
            found = x.windowClass(children[i]) == "Sparks" ? children[i] : findSaver(children[i]);
        }
        if (children) XFree(children);
        return found;
    }

    Area onScreen(Window w) {
        XWindowAttributes a{};
        Window child = None;
        int left = 0, top = 0;
        if (!XGetWindowAttributes(x.dpy(), w, &a) ||
            !XTranslateCoordinates(x.dpy(), w, x.root(), 0, 0, &left, &top, &child))
            return {};
        return {left, top, a.width, a.height};
    }

    // Viewable top-level windows stacked above the one holding w (its frame,
    // or w itself) that show on a monitor: there should be none.
    std::vector<Window> stackedAbove(Window w) {
        Window top = w;
        for (;;) {
            Window rootRet = None, parent = None, *children = nullptr;
            unsigned n = 0;
            if (!XQueryTree(x.dpy(), top, &rootRet, &parent, &children, &n)) return {};
            if (children) XFree(children);
            if (parent == x.root() || parent == None) break;
            top = parent;
        }
        std::vector<Window> above;
        bool passed = false;
        for (Window sibling : x.topLevels()) {  // bottom to top
            if (sibling == top) {
                passed = true;
                continue;
            }
            XWindowAttributes a{};
            if (!passed || !XGetWindowAttributes(x.dpy(), sibling, &a) || a.map_state != IsViewable ||
                a.c_class == InputOnly)
                continue;
            const Area at{a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width};
            if (overlaps(at, kFirstMonitor) || overlaps(at, kSecondMonitor)) above.push_back(sibling);
        }
        return above;
    }

    unsigned long pixel(int left, int top) {
        XImage* img = XGetImage(x.dpy(), x.root(), left, top, 1, 1, AllPlanes, ZPixmap);
        if (!img) return 0;
        const unsigned long p = XGetPixel(img, 0, 0) & 0xFFFFFF;
        XDestroyImage(img);
        return p;
    }

    // What one monitor shows: pixels of the desktop's colour, and the colours
    // of lit pixels (neither black nor white nor the desktop's).
    struct Shown {
        int desktop = 0;
        std::set<unsigned long> colours;
    };
    Shown shown(const Area& m) {
        Shown out;
        XImage* img = XGetImage(x.dpy(), x.root(), m.left, m.top, static_cast<unsigned>(m.width),
                                static_cast<unsigned>(m.height), AllPlanes, ZPixmap);
        if (!img) return out;
        for (int yy = 0; yy < m.height; ++yy)
            for (int xx = 0; xx < m.width; ++xx) {
                const unsigned long p = XGetPixel(img, xx, yy) & 0xFFFFFF;
                if (p == kDesktop) ++out.desktop;
                else if (p != 0 && p != 0xFFFFFF) out.colours.insert(p);
            }
        XDestroyImage(img);
        return out;
    }

    XSession x;
};

// What each manager does with the saver's window: Debian 12's managers of its
// desktops (Xfce, MATE, GNOME Flashback, KDE's X11 session) and the common
// light ones, each started as its package starts it. All of them run headless
// on Xvfb.
const Manager kManagers[] = {
    // Lists the monitors hint, yet keeps a full-screen window to one monitor:
    // found out once it has settled.
    {"xfwm4", {"xfwm4"}, Outcome::Bypassed},
    // List the hint and spread the window over the monitors named.
    {"marco", {"marco"}, Outcome::Keeps},
    {"metacity", {"metacity"}, Outcome::Keeps},
    {"kwin_x11", {"kwin_x11"}, Outcome::Keeps},
    {"icewm", {"icewm"}, Outcome::Keeps},
    // Without the hint: full screen is one monitor to them, so they are
    // bypassed from the start.
    {"openbox", {"openbox"}, Outcome::Bypassed},
    {"fluxbox", {"fluxbox"}, Outcome::Bypassed},
    // Past its first start: else its configuration wizard holds the keyboard.
    {"i3", {"i3"}, Outcome::Bypassed, ".config/i3/config", "/etc/i3/config"},
};

const Input kInputs[] = {
    {"key", false},
    {"click", true},
};

}  // namespace

TEST_P(EveryMonitor, SaverCoversBothMonitorsDrawsAndEndsOnInputOnTheSecond) {
    const Manager& manager = std::get<0>(GetParam());
    const Input& input = std::get<1>(GetParam());
    WindowManager wm(manager);
    ASSERT_TRUE(managerAnnounced()) << manager.name << " did not start";

    Program p({"/S"});
    Window saver = None;
    ASSERT_TRUE(waitUntil([&] { return (saver = findSaver(x.root())) != None || !p.running(); }, 10s))
        << "no window shown; " << p.stderrText();
    ASSERT_NE(saver, None) << p.stderrText();

    // Over the whole desktop, on top of everything, and past the manager
    // where this one would keep it to one monitor.
    const Area whole{0, 0, x.width(), x.height()};
    Area at{};
    XWindowAttributes a{};
    std::vector<Window> above;
    EXPECT_TRUE(waitUntil(
        [&] {
            saver = findSaver(x.root());
            at = onScreen(saver);
            above = stackedAbove(saver);
            return at == whole && above.empty() && XGetWindowAttributes(x.dpy(), saver, &a) &&
                   (manager.outcome == Outcome::Keeps || a.override_redirect);
        },
        10s))
        << "the window is " << at.width << "x" << at.height << " at " << at.left << "," << at.top << ", "
        << (a.override_redirect ? "past the manager" : "the manager's") << ", under " << above.size() << " windows";

    // Nothing of the desktop left on either monitor, and particles drawn.
    // Where they are drawn depends on the emitter's random walk, so the
    // colours are counted over both monitors together.
    Shown first, second;
    std::set<unsigned long> drawn;
    EXPECT_TRUE(waitUntil(
        [&] {
            first = shown(kFirstMonitor);
            second = shown(kSecondMonitor);
            drawn = first.colours;
            drawn.insert(second.colours.begin(), second.colours.end());
            return first.desktop == 0 && second.desktop == 0 && drawn.size() >= 3;
        },
        10s))
        << "pixels of the desktop showing: " << first.desktop << " on the first monitor, " << second.desktop
        << " on the second; colours drawn: " << drawn.size();

    XTestFakeMotionEvent(x.dpy(), -1, kSecondMonitor.left + kSecondMonitor.width / 2,
                         kSecondMonitor.top + kSecondMonitor.height / 2, CurrentTime);
    x.sync();
    if (input.click) {
        x.button(1, true);
        x.button(1, false);
    } else {
        x.key("a");
    }
    EXPECT_EQ(p.waitExit(5s), 0);
    EXPECT_EQ(p.stderrText(), "");
    std::printf("%s: the saver's window %s\n", manager.name,
                a.override_redirect ? "went past the manager" : "stayed the manager's");
    EXPECT_TRUE(wm.running()) << manager.name << " ended while the saver ran";
}

// A window manager that died (killed, or ended without clearing up) leaves
// the root naming its check window, which is gone: that is no manager at all.
// Every mode starts there, draws and ends as usual.
class DeadWindowManager : public ::testing::TestWithParam<int> {
protected:
    Window rootCheck() {
        Atom actual = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        Window check = None;
        if (XGetWindowProperty(x.dpy(), x.root(), XInternAtom(x.dpy(), "_NET_SUPPORTING_WM_CHECK", False), 0, 1, False,
                               XA_WINDOW, &actual, &format, &count, &after, &data) == Success &&
            data && count == 1)
            check = static_cast<Window>(reinterpret_cast<const long*>(data)[0]);
        if (data) XFree(data);
        return check;
    }
    bool exists(Window w) {
        XWindowAttributes a{};
        return XGetWindowAttributes(x.dpy(), w, &a) != 0;
    }
    bool hasChildOf(Window host) {
        Window rootRet = None, parent = None, *children = nullptr;
        unsigned n = 0;
        if (!XQueryTree(x.dpy(), host, &rootRet, &parent, &children, &n)) return false;
        if (children) XFree(children);
        return n > 0;
    }
    XSession x;
};

TEST_P(DeadWindowManager, LeavesNoManagerAndEveryModeStartsDrawsAndEnds) {
    const int signal = GetParam();
    {
        WindowManager wm(kManagers[0]);  // xfwm4, seen to leave the property behind
        ASSERT_TRUE(waitUntil([&] { return rootCheck() != None && exists(rootCheck()); }, 20s))
            << "xfwm4 did not start";
        ASSERT_TRUE(wm.end(signal));
    }
    const Window stale = rootCheck();
    ASSERT_NE(stale, None) << "the manager cleared up after itself: nothing left to test";
    ASSERT_FALSE(exists(stale));

    const auto drawn = [&](Window w) { return x.colours(w).distinct >= 3; };
    {
        SCOPED_TRACE("/S");
        Program p({"/S"});
        Window saver = None;
        ASSERT_TRUE(waitUntil(
            [&] {
                for (Window w : x.mappedTopLevels())
                    if (x.windowClass(w) == "Sparks") saver = w;
                return saver != None || !p.running();
            },
            10s))
            << p.stderrText();
        ASSERT_NE(saver, None) << p.stderrText();
        XWindowAttributes a{};
        ASSERT_TRUE(XGetWindowAttributes(x.dpy(), saver, &a));
        EXPECT_TRUE(a.override_redirect) << "with no manager the saver keeps itself above";
        EXPECT_TRUE(waitUntil([&] { return drawn(x.root()); }, 10s));
        x.key("a");
        EXPECT_EQ(p.waitExit(5s), 0);
        EXPECT_EQ(p.stderrText(), "");
    }
    // The previews take no input: they end as their hosts end them.
    for (const bool root : {false, true}) {
        SCOPED_TRACE(root ? "--root" : "/P");
        const Window host = XCreateSimpleWindow(x.dpy(), x.root(), 40, 30, 320, 240, 0, 0, 0xFFFFFF);
        XMapWindow(x.dpy(), host);
        x.sync();
        Program p(root ? std::vector<std::string>{"--root"} : std::vector<std::string>{"/P", std::to_string(host)},
                  {root ? "XSCREENSAVER_WINDOW=" + std::to_string(host) : "XSCREENSAVER_WINDOW"});
        EXPECT_TRUE(waitUntil([&] { return (hasChildOf(host) && drawn(host)) || !p.running(); }, 10s))
            << p.stderrText();
        EXPECT_TRUE(p.running()) << p.stderrText();
        XDestroyWindow(x.dpy(), host);
        x.sync();
        EXPECT_EQ(p.waitExit(5s), 0);
        EXPECT_EQ(p.stderrText(), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, DeadWindowManager, ::testing::Values(SIGKILL, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& param) {
                             return std::string(param.param == SIGKILL ? "SIGKILL" : "SIGTERM");
                         });

INSTANTIATE_TEST_SUITE_P(Managers, EveryMonitor,
                         ::testing::Combine(::testing::ValuesIn(kManagers), ::testing::ValuesIn(kInputs)),
                         [](const ::testing::TestParamInfo<EveryMonitor::ParamType>& param) {
                             std::string name =
                                 std::string(std::get<0>(param.param).name) + "_" + std::get<1>(param.param).name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    harness::programPath = harness::defaultProgramPath(argc > 1 ? argv[1] : nullptr);
    return RUN_ALL_TESTS();
}
