// The program on an X server without the GLX extension (run under
// with-xvfb.sh --no-glx): the about dialog needs no GL at all, the saver
// modes run on drawing nothing, say so in one line, take little processor
// time and end by the usual input, and a switch of no mode ends quietly.
#include <gtest/gtest.h>

#include <X11/Xatom.h>

#include <regex>
#include <thread>

#include "tests/x11/program/Harness.h"

using namespace harness;

namespace {

class NoGlxTest : public ::testing::Test {
protected:
    void SetUp() override {
        int opcode = 0, event = 0, error = 0;
        ASSERT_FALSE(XQueryExtension(x.dpy(), "GLX", &opcode, &event, &error)) << "the server must lack GLX";
    }

    // The first mapped top-level window whose title matches, or 0 once `p` has ended or time is up.
    Window waitForWindow(Program& p, const std::function<bool(Window)>& wanted) {
        Window found = 0;
        waitUntil(
            [&] {
                for (Window w : x.mappedTopLevels())
                    if (!found && wanted(w)) found = w;
                return found != 0 || !p.running();
            },
            10s);
        return found;
    }

    XSession x;
};

const std::string kNoGl =
    "sparks: no OpenGL on this X display (the server has no GLX): the saver shows a black window\n";

}  // namespace

TEST_F(NoGlxTest, AboutDialogShowsAndItsCloseBoxEndsIt) {
    Program p({"/C"});
    const Window dialog = waitForWindow(p, [&](Window w) { return x.title(w) == "Sparks GL particle screensaver"; });
    ASSERT_NE(dialog, 0u) << p.stderrText();
    x.sendCloseBox(dialog);
    EXPECT_EQ(p.waitExit(5s), 0);
    EXPECT_EQ(p.stderrText(), "");
}

TEST_F(NoGlxTest, FullScreenRunsItsFrameLoopAndAKeyEndsIt) {
    Program p({"/S"});
    const Window w = waitForWindow(p, [&](Window c) {
        XWindowAttributes a;
        return XGetWindowAttributes(x.dpy(), c, &a) && a.width == x.width() && a.height == x.height();
    });
    ASSERT_NE(w, 0u) << p.stderrText();
    // Nothing is drawn, but the frame clock runs: the controller's status line
    // appears in the title once the first second's rate is measured.
    const std::regex status(R"(^-?[0-9.]+(e-?[0-9]+)?,-?[0-9.]+(e-?[0-9]+)?,[0-9.]+$)");
    std::string title;
    EXPECT_TRUE(waitUntil([&] { return std::regex_match(title = x.title(w), status); }, 8s)) << '"' << title << '"';
    x.key("a");
    EXPECT_EQ(p.waitExit(3s), 0);
    EXPECT_EQ(p.stderrText(), kNoGl);
}

TEST_F(NoGlxTest, PreviewEmbedsAndEndsWithItsHost) {
    const Window host = XCreateSimpleWindow(x.dpy(), x.root(), 40, 30, 320, 240, 0, 0, 0xFFFFFF);
    XMapWindow(x.dpy(), host);
    x.sync();
    Program p({"/P", std::to_string(host)});
    Window surface = 0;
    waitUntil(
        [&] {
            Window rootRet, parent, *kids = nullptr;
            unsigned n = 0;
            if (XQueryTree(x.dpy(), host, &rootRet, &parent, &kids, &n) && n > 0) surface = kids[0];
            if (kids) XFree(kids);
            return surface != 0 || !p.running();
        },
        10s);
    ASSERT_NE(surface, 0u) << p.stderrText();
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(x.dpy(), surface, &a));
    EXPECT_EQ(a.width, 320);
    EXPECT_EQ(a.height, 240);
    XDestroyWindow(x.dpy(), host);
    x.sync();
    EXPECT_EQ(p.waitExit(3s), 0);
    EXPECT_EQ(p.stderrText(), kNoGl);
}

TEST_F(NoGlxTest, FullScreenDrawingNothingTakesLittleCpu) {
    Program p({"/S"});
    const Window w = waitForWindow(p, [&](Window c) {
        XWindowAttributes a;
        return XGetWindowAttributes(x.dpy(), c, &a) && a.width == x.width() && a.height == x.height();
    });
    ASSERT_NE(w, 0u) << p.stderrText();
    std::this_thread::sleep_for(2s);  // past the start
    const double used = cpuSecondsOver(p.pid(), 5s);
    EXPECT_GE(used, 0);
    EXPECT_LT(used, 1.0) << "of 5 s: the saver draws nothing, and should not spin";
    x.key("a");
    EXPECT_EQ(p.waitExit(3s), 0);
    EXPECT_EQ(p.stderrText(), kNoGl);
}

TEST_F(NoGlxTest, SwitchesOfNoWindowShowNone) {
    // The password change ends quietly; a switch that selects nothing is refused.
    const struct {
        const char* args;
        int status;
        const char* said;
    } cases[] = {{"/a 1", 0, ""}, {"-s", 2, "sparks: unknown argument '-s'; see 'sparks --help'\n"}};
    for (const auto& c : cases) {
        const auto before = x.topLevels();
        Program p({c.args});
        EXPECT_EQ(p.waitExit(5s), c.status) << c.args;
        EXPECT_EQ(p.stderrText(), c.said) << c.args;
        EXPECT_EQ(x.topLevels(), before) << c.args;
    }
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    harness::programPath = harness::defaultProgramPath(argc > 1 ? argv[1] : nullptr);
    return RUN_ALL_TESTS();
}
