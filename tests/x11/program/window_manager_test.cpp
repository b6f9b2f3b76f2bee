// The full-screen saver under real window managers, on a desktop of two
// monitors of different widths: it covers both, draws on both, and a click on
// either (or a key) ends it.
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
#include <cstdlib>
#include <cstring>
#include <set>
#include <stdexcept>

#include "tests/x11/program/Harness.h"

extern char** environ;

using namespace harness;

namespace {

// The server is 1920x1080 (see CMakeLists.txt), split into a left monitor 900
// wide and a right one 1020 wide. The right one is made first, so the monitor list starts with it: the
// right monitor is number 0, the left one number 1.
struct Area {
    int left, top, width, height;
};
constexpr Area kLeftMonitor{0, 0, 900, 1080};
constexpr Area kRightMonitor{900, 0, 1020, 1080};
constexpr unsigned long kDesktop = 0x3355AA;  // the root's colour, which no monitor may show

bool splitIntoTwoMonitors() {
    return std::system(
               "xrandr --setmonitor right 1020/270x1080/286+900+0 none && "
               "xrandr --setmonitor left 900/238x1080/286+0+0 screen >/dev/null") == 0;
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

struct Input {
    const char* name;
    const Area* monitor;  // clicked in its middle; nullptr: the key "a"
};

// A window manager, started as a user's session would, stopped at the end.
class WindowManager {
public:
    explicit WindowManager(const char* name) {
        char* argv[] = {const_cast<char*>(name), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const int rc = posix_spawnp(&pid_, name, &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) throw std::runtime_error(std::string("cannot start ") + name + ": " + std::strerror(rc));
    }
    ~WindowManager() {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

private:
    pid_t pid_ = -1;
};

class WindowManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Once per server: every case of this program shares it.
        static const bool split = splitIntoTwoMonitors();
        ASSERT_TRUE(split) << "xrandr could not make two monitors";
        const std::vector<Area> heads = xineramaHeads(x.dpy());
        ASSERT_EQ(heads.size(), 2u);
        EXPECT_EQ(heads[0].left, kRightMonitor.left);
        EXPECT_EQ(heads[0].width, kRightMonitor.width);
        EXPECT_EQ(heads[1].left, kLeftMonitor.left);
        EXPECT_EQ(heads[1].width, kLeftMonitor.width);
        XSetWindowBackground(x.dpy(), x.root(), kDesktop);
        XClearWindow(x.dpy(), x.root());
        x.sync();
    }

    std::vector<long> longs(Window w, const char* property, Atom type) {
        Atom actual = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::vector<long> out;
        if (XGetWindowProperty(x.dpy(), w, XInternAtom(x.dpy(), property, False), 0, 1024, False, type, &actual,
                               &format, &count, &after, &data) == Success &&
            data && format == 32) {
            const long* values = reinterpret_cast<const long*>(data);
            out.assign(values, values + count);
        }
        if (data) XFree(data);
        return out;
    }

    // Waits for the manager to announce itself; then whether it lists the hint
    // that lets a full-screen window span monitors.
    bool managerRunsAndSpans() {
        const Atom spans = XInternAtom(x.dpy(), "_NET_WM_FULLSCREEN_MONITORS", False);
        std::vector<long> supported;
        EXPECT_TRUE(waitUntil(
            [&] {
                // A check window naming itself: not one a manager stopped before left behind.
                const std::vector<long> check = longs(x.root(), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
                if (check.empty() ||
                    longs(static_cast<Window>(check[0]), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW) != check)
                    return false;
                supported = longs(x.root(), "_NET_SUPPORTED", XA_ATOM);
                return !supported.empty();
            },
            10s))
            << "the window manager did not start";
        return std::find(supported.begin(), supported.end(), static_cast<long>(spans)) != supported.end();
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

    // What one monitor shows: pixels of the desktop's colour, and the colours
    // of lit pixels (neither black nor white nor the desktop).
    struct Shown {
        int desktop = 0;
        std::size_t colours = 0;
    };
    Shown shown(const Area& m) {
        Shown out;
        XImage* img = XGetImage(x.dpy(), x.root(), m.left, m.top, static_cast<unsigned>(m.width),
                                static_cast<unsigned>(m.height), AllPlanes, ZPixmap);
        if (!img) return out;
        std::set<unsigned long> colours;
        for (int yy = 0; yy < m.height; ++yy)
            for (int xx = 0; xx < m.width; ++xx) {
                const unsigned long p = XGetPixel(img, xx, yy) & 0xFFFFFF;
                if (p == kDesktop) ++out.desktop;
                else if (p != 0 && p != 0xFFFFFF) colours.insert(p);
            }
        XDestroyImage(img);
        out.colours = colours.size();
        return out;
    }

    // Starts "/S" under the running manager, sees it cover and draw on both
    // monitors, and ends it with the input.
    void coversBothAndEndsOn(const Input& input, bool managed) {
        Program p({"/S"});
        Window saver = None;
        ASSERT_TRUE(waitUntil([&] { return (saver = findSaver(x.root())) != None || !p.running(); }, 10s))
            << "no window shown; " << p.stderrText();
        ASSERT_NE(saver, None) << p.stderrText();

        const Area whole{0, 0, x.width(), x.height()};
        Area at{};
        EXPECT_TRUE(waitUntil(
            [&] {
                at = onScreen(saver);
                return at.left == whole.left && at.top == whole.top && at.width == whole.width &&
                       at.height == whole.height;
            },
            5s))
            << "the window is " << at.width << "x" << at.height << " at " << at.left << "," << at.top;
        XWindowAttributes a{};
        ASSERT_TRUE(XGetWindowAttributes(x.dpy(), saver, &a));
        EXPECT_EQ(a.override_redirect == False, managed);

        // Nothing of the desktop left on either monitor, and particles drawn.
        // Where they are drawn depends on the emitter's random walk, so the
        // colours are counted over both monitors together.
        Shown left, right;
        EXPECT_TRUE(waitUntil(
            [&] {
                left = shown(kLeftMonitor);
                right = shown(kRightMonitor);
                return left.desktop == 0 && right.desktop == 0 && left.colours + right.colours >= 3;
            },
            8s))
            << "pixels of the desktop showing: " << left.desktop << " on the left monitor, " << right.desktop
            << " on the right; colours drawn: " << left.colours << " and " << right.colours;

        if (input.monitor) {
            XTestFakeMotionEvent(x.dpy(), -1, input.monitor->left + input.monitor->width / 2,
                                 input.monitor->top + input.monitor->height / 2, CurrentTime);
            x.button(1, true);
            x.button(1, false);
        } else {
            x.key("a");
        }
        EXPECT_EQ(p.waitExit(5s), 0);
        EXPECT_EQ(p.stderrText(), "");
    }

    XSession x;
};

const Input kInputs[] = {
    {"a click on the left monitor", &kLeftMonitor},
    {"a click on the right monitor", &kRightMonitor},
    {"a key", nullptr},
};

}  // namespace

// icewm spreads a full-screen window over the monitors it is asked for; the
// window stays its, stacked and focused by it.
TEST_F(WindowManagerTest, AManagerThatSpansMonitorsIsAskedToSpanThemAll) {
    for (const Input& input : kInputs) {
        SCOPED_TRACE(input.name);
        WindowManager icewm("icewm");
        ASSERT_TRUE(managerRunsAndSpans()) << "icewm no longer lists _NET_WM_FULLSCREEN_MONITORS";
        coversBothAndEndsOn(input, true);
    }
}

// openbox gives a full-screen window one monitor only; the saver takes the
// whole desktop past it, as with no manager at all.
TEST_F(WindowManagerTest, AManagerThatCannotSpanMonitorsIsBypassed) {
    for (const Input& input : kInputs) {
        SCOPED_TRACE(input.name);
        WindowManager openbox("openbox");
        ASSERT_FALSE(managerRunsAndSpans()) << "openbox now lists _NET_WM_FULLSCREEN_MONITORS";
        coversBothAndEndsOn(input, false);
    }
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    harness::programPath = harness::defaultProgramPath(argc > 1 ? argv[1] : nullptr);
    return RUN_ALL_TESTS();
}
