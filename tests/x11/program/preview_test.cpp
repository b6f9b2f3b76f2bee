// The live preview on a real X server: this test plays the host, owning a
// plain window and starting "sparks /P <window>".
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "tests/x11/program/Harness.h"

using namespace harness;
using Clock = std::chrono::steady_clock;

namespace {

// Each test gets its own X session and a mapped 320x240 window to act as the host. Tests hand the
// window's id to the program, find the child it creates through surface(), then judge the ending
// by exit status, stderr and what is left in the host. A test that destroys the window and carries
// on must put a new id in `host` first, since the helpers and lambdas read whatever it holds at
// that moment.
class PreviewHostTest : public ::testing::Test {
protected:
    PreviewHostTest() {
        host = XCreateSimpleWindow(x.dpy(), x.root(), 40, 30, 320, 240, 0, 0, 0xFFFFFF);
        XStoreName(x.dpy(), host, "preview host");
        XMapWindow(x.dpy(), host);
        // Xlib queues requests, so without this the program, a separate client, could be given an
        // id the server does not know yet.
        x.sync();
    }

    // The direct children only, in the server's bottom-to-top stacking order. A failed query and a
    // window without children both give an empty vector, so a caller that must tell them apart
    // also needs alive(). Xlib allocates the list, hence the copy and the XFree.
    std::vector<Window> children(Window w) {
        Window rootRet, parent, *kids = nullptr;
        unsigned int n = 0;
        std::vector<Window> out;
        if (XQueryTree(x.dpy(), w, &rootRet, &parent, &kids, &n)) {
            out.assign(kids, kids + n);
            XFree(kids);
        }
        return out;
    }

    // Waits for the program's surface to appear inside the host.
    Window surface(Program& p) {
        // Stays 0 if the program ends first or ten seconds pass; testing running() in the
        // condition makes a failed start show at once instead of using up the whole wait. The host
        // has no children beforehand, so the first child found is the program's.
        Window found = 0;
        waitUntil(
            [&] {
                auto kids = children(host);
                if (!kids.empty()) found = kids[0];
                return found != 0 || !p.running();
            },
            10s);
        return found;
    }

    // A zero status means the server no longer knows the window. Tests ask this about destroyed
    // windows too, so it needs an X error handler that returns: Xlib's default one would end the
    // test process on BadWindow.
    bool alive(Window w) {
        XWindowAttributes a;
        return XGetWindowAttributes(x.dpy(), w, &a) != 0;
    }

    XSession x;
    Window host = 0;
};

}  // namespace

TEST_F(PreviewHostTest, DrawsParticlesInsideTheHostWindowUntilItCloses) {
    Program p({"/P", std::to_string(host)});
    const Window s = surface(p);
    ASSERT_NE(s, 0u) << p.stderrText();

    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(x.dpy(), s, &a));
    EXPECT_EQ(a.x, 0);
    EXPECT_EQ(a.y, 0);
    EXPECT_EQ(a.width, 320);
    EXPECT_EQ(a.height, 240);
    EXPECT_EQ(a.map_state, IsViewable);

    // Assigned inside the condition so that a timeout prints the last sample taken, not an empty
    // one.
    XSession::Colours seen;
    EXPECT_TRUE(waitUntil([&] { return (seen = x.colours(host)).distinct >= 5; }, patience))
        << "lit " << seen.lit << ", colours " << seen.distinct;
    // The surface is a child of the host and so is no top-level window; a second entry here would
    // be a window of the program's own on the screen.
    EXPECT_EQ(x.mappedTopLevels(), std::vector<Window>{host}) << "the main window is never shown";

    // Input over the preview does nothing.
    x.key("a");
    x.moveBurst(40);
    x.button(1, true);
    x.button(1, false);
    // Gives the program time to act on the input; checked at once, running() would be true even if
    // the key were about to end it.
    std::this_thread::sleep_for(700ms);
    EXPECT_TRUE(p.running());

    // The host's close request, as a window manager's close box sends it.
    x.sendCloseBox(s);
    // The result is an optional, and an empty one compares unequal to 0, so a program that has not
    // ended fails here just as a bad status does.
    EXPECT_EQ(p.waitExit(patience), 0);
    EXPECT_TRUE(alive(host));
    EXPECT_TRUE(children(host).empty()) << "the host gets its window back empty";
    EXPECT_EQ(p.stderrText(), "");
}

TEST_F(PreviewHostTest, HostDestroyingItsWindowEndsThePreviewWithinATick) {
    // Repeated, with the host's window destroyed at varying moments of the
    // frame: a frame drawn onto the vanished window must not stall the end.
    for (int round = 0; round < 5; ++round) {
        // Round 0 uses the fixture's window; each later round needs a new one because the round
        // before destroyed it.
        if (round > 0) {
            host = XCreateSimpleWindow(x.dpy(), x.root(), 40, 30, 320, 240, 0, 0, 0xFFFFFF);
            XMapWindow(x.dpy(), host);
            x.sync();
        }
        Program p({"/p", std::to_string(host)});
        ASSERT_NE(surface(p), 0u);
        // The pauses are 300, 337, 374, 411 and 448 ms, so the destruction does not keep falling
        // at the same point of a frame.
        std::this_thread::sleep_for(std::chrono::milliseconds(300 + 37 * round));
        XDestroyWindow(x.dpy(), host);
        x.sync();
        // At the next tick; how soon after is the machine's load as much as the program's.
        EXPECT_EQ(p.waitExit(patience), 0) << "round " << round;
        EXPECT_EQ(p.stderrText(), "") << "no X error on the way out";
    }
}

namespace {

// Set-up held up at the program's first window move for `ms`, as on a loaded
// machine or a remote display; `mark` appears when the hold begins.
std::vector<std::string> heldStart(int ms, const std::string& mark) {
    // Entries of the form NAME=value for the program's environment. LD_PRELOAD makes the dynamic
    // loader prefer the library's functions to the usual ones, so the move can be delayed in an
    // unchanged program.
    return {std::string("LD_PRELOAD=") + SPARKS_STARTUP_INTERPOSE, "SPARKS_TEST_HOLD_MS=" + std::to_string(ms),
            "SPARKS_TEST_HOLD_MARK=" + mark};
}

// The process id keeps test processes running side by side apart, and the counter keeps calls
// within one apart: the second call in process 812 gives sparks-hold-812-2. Any leftover file of
// that name is removed, since its presence would read as a hold that has already begun.
std::string freshMarkPath() {
    static int count = 0;
    const auto path = std::filesystem::temp_directory_path() /
                      ("sparks-hold-" + std::to_string(getpid()) + "-" + std::to_string(++count));
    std::filesystem::remove(path);
    return path.string();
}

}  // namespace

TEST_F(PreviewHostTest, SlowStartStillEmbedsDrawsAndEndsWithItsHost) {
    // The timer has ticked before set-up first handles events; the preview
    // must appear all the same, whichever way the host names its window and
    // whichever way it ends the preview.
    for (const int holdMs : {800, 1500}) {
        for (const bool root : {false, true}) {
            for (const bool closeBox : {true, false}) {
                SCOPED_TRACE(std::to_string(holdMs) + " ms held, " + (root ? "--root" : "/P") + ", " +
                             (closeBox ? "close box" : "host destroyed"));
                const std::string mark = freshMarkPath();
                auto env = heldStart(holdMs, mark);
                // With --root the command line carries no window id; this variable is the only
                // place the program is told of the host.
                if (root) env.push_back("XSCREENSAVER_WINDOW=" + std::to_string(host));
                // Taken before the launch, so a slow machine can only lengthen the measured time
                // and the lower bound below cannot fail through load.
                const auto started = Clock::now();
                Program p(
                    root ? std::vector<std::string>{"--root"} : std::vector<std::string>{"/P", std::to_string(host)},
                    env);
                const Window s = surface(p);
                // A wait of 0 ms only looks at the present state; -999 is printed when there is no
                // exit status yet.
                ASSERT_NE(s, 0u) << "never embedded; status " << p.waitExit(0ms).value_or(-999) << " "
                                 << p.stderrText();
                EXPECT_TRUE(std::filesystem::exists(mark)) << "set-up was held";
                EXPECT_GE(Clock::now() - started, std::chrono::milliseconds(holdMs)) << "embedded after the hold";
                XSession::Colours seen;
                EXPECT_TRUE(waitUntil([&] { return (seen = x.colours(host)).distinct >= 5; }, patience))
                    << "lit " << seen.lit << ", colours " << seen.distinct;
                if (closeBox) {
                    x.sendCloseBox(s);
                    EXPECT_EQ(p.waitExit(patience), 0);
                    EXPECT_TRUE(alive(host));
                    EXPECT_TRUE(children(host).empty()) << "the host gets its window back empty";
                } else {
                    XDestroyWindow(x.dpy(), host);
                    x.sync();
                    EXPECT_EQ(p.waitExit(patience), 0);
                }
                EXPECT_EQ(p.stderrText(), "");
                std::filesystem::remove(mark);
                // Only the close-box branch leaves the host standing. Both branches finish with a
                // new, empty window, so surface() in the next combination cannot pick up an old
                // child.
                if (alive(host)) XDestroyWindow(x.dpy(), host);
                host = XCreateSimpleWindow(x.dpy(), x.root(), 40, 30, 320, 240, 0, 0, 0xFFFFFF);
                XMapWindow(x.dpy(), host);
                x.sync();
            }
        }
    }
}

TEST_F(PreviewHostTest, HostDestroyedWhileSetUpIsHeldEndsTheRun) {
    for (const int holdMs : {800, 1500}) {
        for (const bool root : {false, true}) {
            SCOPED_TRACE(std::to_string(holdMs) + " ms held, " + (root ? "--root" : "/P"));
            const std::string mark = freshMarkPath();
            auto env = heldStart(holdMs, mark);
            if (root) env.push_back("XSCREENSAVER_WINDOW=" + std::to_string(host));
            Program p(root ? std::vector<std::string>{"--root"} : std::vector<std::string>{"/P", std::to_string(host)},
                      env);
            // Waiting for the mark places the destruction inside the hold rather than before the
            // program got that far. An early exit also ends the wait, which is why running() is
            // asserted next.
            ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(mark) || !p.running(); }, 10s));
            ASSERT_TRUE(p.running()) << p.stderrText();
            XDestroyWindow(x.dpy(), host);
            x.sync();
            // The program may be unable to react until the hold is over, so the hold is added to
            // the usual limit.
            EXPECT_EQ(p.waitExit(std::chrono::milliseconds(holdMs) + patience), 0);
            EXPECT_EQ(p.stderrText(), "");
            // The host is gone as well, so here the list must be empty rather than hold one entry.
            EXPECT_TRUE(x.mappedTopLevels().empty()) << "nothing of the program left on the screen";
            std::filesystem::remove(mark);
            host = XCreateSimpleWindow(x.dpy(), x.root(), 40, 30, 320, 240, 0, 0, 0xFFFFFF);
            XMapWindow(x.dpy(), host);
            x.sync();
        }
    }
}

TEST_F(PreviewHostTest, HexHandleReadsTheSameWindow) {
    char hex[32];
    // The id follows &H in the same argument, without 0x: window 0x400001 gives "/P&H400001".
    std::snprintf(hex, sizeof hex, "/P&H%lX", host);
    Program p({hex});
    EXPECT_NE(surface(p), 0u);
}

TEST_F(PreviewHostTest, HandleOfNoWindowOrTheRootShowsNothingAndEndsAtTheFirstTickSayingSo) {
    const auto hex = [](unsigned long window) {
        char text[24];
        std::snprintf(text, sizeof text, "%lX", window);
        return std::string(text);
    };
    // The root is the desktop, not a host: embedding there would make an
    // undying window over the whole screen.
    const Window gone = XCreateSimpleWindow(x.dpy(), x.root(), 0, 0, 10, 10, 0, 0, 0);
    // The id was valid once and lies in this connection's own range, so the server cannot hand it
    // to a window of the program.
    XDestroyWindow(x.dpy(), gone);
    // Reports the mapping of any top-level window from here on, so one shown only briefly still
    // leaves an event in the queue. The host was mapped before this and adds none.
    XSelectInput(x.dpy(), x.root(), SubstructureNotifyMask);
    x.sync();
    // `from` goes right after the number: for window 0x400002 named by the environment the line
    // reads "sparks: window 0x400002 (XSCREENSAVER_WINDOW) does not exist".
    const auto said = [](unsigned long window, const char* from = "") {
        char text[96];
        std::snprintf(text, sizeof text, "sparks: window 0x%lx%s does not exist\n", window, from);
        return std::string(text);
    };
    // The root exists, and is refused for what it is.
    const auto isRoot = [](unsigned long window, const char* from = "") {
        char text[128];
        std::snprintf(text, sizeof text, "sparks: window 0x%lx%s is the root window, which cannot hold a preview\n",
                      window, from);
        return std::string(text);
    };
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> env;
        std::string said;
    };
    // The expected lines also pin how bad text is read: letters, a bare 0x and a number too long
    // for a handle are all reported as window 0, while -1 is reported as 0xffffffff.
    const Case cases[] = {
        {{"/P", "abc"}, {}, said(0)},
        {{"/P", "-1"}, {}, said(0xFFFFFFFF)},
        {{"/P", "0x"}, {}, said(0)},
        {{"/P&HZZZ"}, {}, said(0)},
        {{"/P", "12345678901234567890123"}, {}, said(0)},  // beyond any handle
        {{"/P", std::to_string(gone)}, {}, said(gone)},
        {{"/P", std::to_string(x.root())}, {}, isRoot(x.root())},
        {{"/P&H" + hex(x.root())}, {}, isRoot(x.root())},
        {{"--window-id", std::to_string(gone)}, {}, said(gone)},
        {{"--window-id", std::to_string(x.root())}, {}, isRoot(x.root())},
        {{"--root"}, {"XSCREENSAVER_WINDOW=" + std::to_string(gone)}, said(gone, " (XSCREENSAVER_WINDOW)")},
        {{"--root"}, {"XSCREENSAVER_WINDOW=" + std::to_string(x.root())}, isRoot(x.root(), " (XSCREENSAVER_WINDOW)")},
    };
    for (const auto& c : cases) {
        const std::string what = testing::PrintToString(c.args);
        const auto started = Clock::now();
        Program p(c.args, c.env);
        EXPECT_EQ(p.waitExit(patience), 2) << what;
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
        // The time includes the launch, so load can only raise it; a refusal made straight away
        // during start-up would fall below the bound.
        EXPECT_GE(took.count(), 500) << what << ": at the first tick, not before";
        EXPECT_EQ(p.stderrText(), c.said) << what;
        // Not even for a moment: no window of the program was mapped on the screen.
        x.sync();
        // XCheckTypedWindowEvent does not block and removes what it matches, so the loop also
        // empties the queue for the next case. These events were selected on the root, so the root
        // is the window to match.
        XEvent ev;
        int mapped = 0;
        while (XCheckTypedWindowEvent(x.dpy(), x.root(), MapNotify, &ev)) ++mapped;
        EXPECT_EQ(mapped, 0) << what;
        EXPECT_TRUE(x.mappedTopLevels() == std::vector<Window>{host}) << what;
        EXPECT_TRUE(children(host).empty()) << what;
    }
}

TEST_F(PreviewHostTest, FillsTheHostAtEveryScreenDpi) {
    // Xft.dpi 192 and 100 give 7.5 and 14.4 twips per pixel, held as 8 and 14.
    for (const char* dpi : {"192", "100", "96", "120"}) {
        ASSERT_TRUE(x.mergeResources(std::string("Xft.dpi: ") + dpi + "\n"));
        // Taken before the launch so that the search below considers only windows that appeared
        // since; the main window is unmapped and has to be looked for among all top-level windows.
        const auto before = x.topLevels();
        Program p({"/P", std::to_string(host)});
        const Window s = surface(p);
        ASSERT_NE(s, 0u) << dpi << ": " << p.stderrText();
        Window main = 0;
        for (Window w : x.topLevels())
            if (std::find(before.begin(), before.end(), w) == before.end() && x.windowClass(w) == "Sparks") main = w;
        ASSERT_NE(main, 0u) << dpi << ": the hidden main window";

        XWindowAttributes a;
        ASSERT_TRUE(XGetWindowAttributes(x.dpy(), s, &a));
        EXPECT_EQ(a.width, 320) << dpi;
        EXPECT_EQ(a.height, 240) << dpi;
        // Polled because the surface can appear before the main window has its final size. The
        // lambda refills `a`, so the map state checked afterwards is the main window's, no longer
        // the surface's.
        EXPECT_TRUE(waitUntil(
            [&] { return XGetWindowAttributes(x.dpy(), main, &a) && a.width == 320 && a.height == 240; }, patience))
            << dpi << ": main window " << a.width << "x" << a.height << ", so the viewport would not match the surface";
        EXPECT_NE(a.map_state, IsViewable) << dpi;

        XDestroyWindow(x.dpy(), host);
        x.sync();
        EXPECT_EQ(p.waitExit(patience), 0) << dpi;
        host = XCreateSimpleWindow(x.dpy(), x.root(), 40, 30, 320, 240, 0, 0, 0xFFFFFF);
        XMapWindow(x.dpy(), host);
        x.sync();
    }
}

TEST_F(PreviewHostTest, HostResizedAfterEmbeddingKeepsTheSurfacesFirstSize) {
    Program p({"/P", std::to_string(host)});
    const Window s = surface(p);
    ASSERT_NE(s, 0u) << p.stderrText();
    // A surface that followed its host would now measure 400x300.
    XResizeWindow(x.dpy(), host, 400, 300);
    x.sync();
    std::this_thread::sleep_for(1200ms);  // two ticks and many frames
    EXPECT_TRUE(p.running());
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(x.dpy(), s, &a));
    EXPECT_EQ(a.width, 320);
    EXPECT_EQ(a.height, 240);
    EXPECT_EQ(a.map_state, IsViewable);
    XDestroyWindow(x.dpy(), host);
    x.sync();
    EXPECT_EQ(p.waitExit(patience), 0);
    EXPECT_EQ(p.stderrText(), "");
}

TEST_F(PreviewHostTest, PasswordSwitchEndsWithoutAWindow) {
    // "/a 1234" is passed as a single argument with a space in it, and "/A" comes with no value at
    // all.
    for (const char* args : {"/a 1234", "/A"}) {
        Program p({args});
        EXPECT_EQ(p.waitExit(patience), 0) << args;
        EXPECT_TRUE(x.mappedTopLevels() == std::vector<Window>{host}) << args;
    }
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // InitGoogleTest has by now taken its own flags out of argv, so what remains at argv[1] is the
    // optional path of the program. It is set before the tests run because they launch the
    // program.
    harness::programPath = harness::defaultProgramPath(argc > 1 ? argv[1] : nullptr);
    return RUN_ALL_TESTS();
}
