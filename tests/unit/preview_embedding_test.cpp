// The live preview on the recording platform: embedding into the host's
// window, the host's close request, and the host's window disappearing.
#include "particles/Random.h"
#include "shell/PreviewEmbedding.h"
#include "tests/unit/SceneFixture.h"

using namespace sparks;
using platform::fake::FakePlatform;
using platform::fake::ProgramEnded;

namespace {

class PreviewTest : public StartTest {
protected:
    PreviewTest() { host = fake.addForeignWindow(200, 150); }

    platform::WindowHandle surface() { return form().picture1(); }

    // Delivers a message to the surface the way the window system would.
    std::int32_t send(std::uint32_t msg) {
        return fake.callWindowProc(fake.windows[surface()].proc, surface(), msg, 0, 0);
    }

    platform::WindowHandle host = 0;
};

}  // namespace

TEST_F(PreviewTest, EmbedsTheSurfaceAndEndsOnTheHostsCloseRequest) {
    int events = 0;
    std::int32_t closeResult = -1;
    std::size_t closeAt = 0;
    fake.onProcessEvents = [&] {
        ++events;
        if (events == 5) {
            EXPECT_TRUE(screensaver::previewActive);
            EXPECT_EQ(fake.windows[surface()].parent, host);
            send(platform::WM_PAINT);  // other messages reach the surface's own procedure
            closeAt = fake.calls.size();
            closeResult = send(platform::WM_CLOSE);
        }
    };
    const std::string args = "/P " + std::to_string(host);
    EXPECT_EQ(run(args), 0);
    const auto pic = std::to_string(form().picture1());
    const auto main = std::to_string(form().hWnd());

    // The embedding, in order, before the GL context exists.
    std::size_t at = 0;
    for (const std::string& call : std::vector<std::string>{
             "setTopmost(" + main + ")", "setWindowProc(" + pic + ")", "getClientRect(" + std::to_string(host) + ")",
             "moveWindow(" + pic + ",0,0,200,150)", "moveWindow(" + main + ",0,0,200,150)", "processPendingEvents()",
             "setParent(" + pic + "," + std::to_string(host) + ")", "showWindow(" + pic + ",1)",
             "processPendingEvents()", "choosePixelFormat(" + pic + ",40,37,16,16,24)", "createContext(" + pic + ")",
             "swapBuffers(" + pic + ")"}) {
        const auto found = position(call, at);
        ASSERT_LT(found, fake.calls.size()) << call << " missing or out of order";
        at = found + 1;
    }
    EXPECT_EQ(form().zoom, 0.5);
    EXPECT_FALSE(form().screensavermode);
    EXPECT_TRUE(form().previewMode);
    EXPECT_FALSE(fake.called("showWindow(" + main + ",1)")) << "the main window is never shown";
    EXPECT_FALSE(fake.called("showCursor"));

    // WM_PAINT went on to the old procedure; WM_CLOSE did not, and took the
    // surface back into the main window.
    EXPECT_TRUE(fake.called("callWindowProc(" + pic + ",15)"));
    EXPECT_EQ(closeResult, 0);
    EXPECT_EQ(fake.calls[closeAt + 1], "setParent(" + pic + "," + main + ")");
    EXPECT_EQ(std::count(fake.calls.begin() + static_cast<std::ptrdiff_t>(closeAt), fake.calls.end(),
                         "callWindowProc(" + pic + ",16)"),
              1);  // only the delivery itself, not a pass-on
    EXPECT_FALSE(screensaver::previewActive);

    // The loop ended after that pass, without another frame; the hook came off
    // before the context was released.
    const auto unhook = position("setWindowProc(" + pic + ")", closeAt);
    EXPECT_EQ(position("swapBuffers(" + pic + ")", closeAt), fake.calls.size());
    EXPECT_LT(unhook, position("makeCurrent(0,0)", closeAt));
    EXPECT_LT(position("makeCurrent(0,0)", closeAt), position("deleteContext(1)", closeAt));
    EXPECT_EQ(fake.calls.back(), "endProgram(0)");
    EXPECT_EQ(screensaver::oldWndProc, nullptr);
    EXPECT_NE(fake.windows[surface()].proc, &shell::previewWndProc);
}

TEST_F(PreviewTest, HiddenMainWindowAndViewportMatchTheHostAtAnyTwipsPerPixel) {
    // The screen's twips per pixel at 96, 192, 100, 120 and 144 dots per inch;
    // the whole numbers kept of them must bring the host's size back exactly.
    for (const float twips : {15.0f, 7.5f, 14.4f, 12.0f, 10.0f}) {
        FakePlatform p;
        p.twipsX = p.twipsY = twips;
        screensaver::resetModuleState();
        const auto h = p.addForeignWindow(201, 151);
        int events = 0;
        p.onProcessEvents = [&] {
            if (++events == 4) {  // in the frame loop: the host goes, and the next tick sees it
                p.windows[h].alive = false;
                screensaver::mainform->onTimer();
            }
        };
        try {
            screensaver::Main(p, screensaver::readArgumentText("/P " + std::to_string(h)));
            ADD_FAILURE() << twips << ": Main returned";
        } catch (const ProgramEnded& e) {
            EXPECT_EQ(e.status, 0) << twips;
        }
        Mainform& f = *screensaver::mainform;
        EXPECT_TRUE(p.called("moveWindow(" + std::to_string(f.hWnd()) + ",0,0,201,151)")) << twips;
        EXPECT_EQ(Peer::widthPx(f), 201) << twips;
        EXPECT_EQ(Peer::heightPx(f), 151) << twips;
        EXPECT_EQ(glrec::recorder().named("glViewport").back().args, (std::vector<double>{0, 0, 201, 151})) << twips;
    }
}

TEST_F(PreviewTest, HostResizedAfterEmbeddingKeepsTheFirstSize) {
    int events = 0, ticks = 0;
    bool ticking = false;
    std::size_t resizedAt = 0;
    std::size_t viewportsAtResize = 0;
    fake.onProcessEvents = [&] {
        ++events;
        if (events == 5) {
            fake.windows[host].width = 400;  // the host makes its window larger
            fake.windows[host].height = 300;
            resizedAt = fake.calls.size();
            viewportsAtResize = glrec::recorder().named("glViewport").size();
        }
        if (events <= 5 || ticking) return;
        if (ticks == 6) {
            send(platform::WM_CLOSE);
            return;
        }
        ticking = true;  // one tick after each frame; the tick's own event processing gets none
        ++ticks;
        form().onTimer();  // finds the host alive
        ticking = false;
    };
    EXPECT_EQ(run("/P " + std::to_string(host)), 0);
    ASSERT_GT(resizedAt, 0u);
    const std::vector<std::string> after(fake.calls.begin() + static_cast<std::ptrdiff_t>(resizedAt), fake.calls.end());
    const auto pic = std::to_string(surface());
    EXPECT_EQ(
        std::count_if(after.begin(), after.end(), [](const std::string& c) { return c.rfind("moveWindow", 0) == 0; }),
        0);
    EXPECT_GE(std::count(after.begin(), after.end(), "swapBuffers(" + pic + ")"), 6) << "the preview runs on";
    EXPECT_GE(std::count(after.begin(), after.end(), "isWindow(" + std::to_string(host) + ")"), 6);
    EXPECT_EQ(glrec::recorder().named("glViewport").size(), viewportsAtResize) << "the viewport is not recomputed";
    EXPECT_EQ(fake.windows[surface()].width, 200);
    EXPECT_EQ(fake.windows[surface()].height, 150);
}

TEST_F(PreviewTest, HostWindowGoneEndsAtTheNextTick) {
    int events = 0;
    fake.onProcessEvents = [&] {
        if (++events == 6) {
            fake.windows[host].alive = false;  // the host destroyed its window
            form().onTimer();
        }
    };
    EXPECT_EQ(run("/p" + std::to_string(host)), 0);
    EXPECT_TRUE(fake.called("isWindow(" + std::to_string(host) + ")"));
    EXPECT_EQ(fake.calls.back(), "endProgram(0)");
}

TEST_F(PreviewTest, TicksBeforeTheEmbeddingEndTheRunOnlyWhenTheHostIsGone) {
    // A slow set-up: the timer has ticked by the time set-up first processes
    // events, before the surface is inside the host's window.
    struct Case {
        const char* what;
        int earlyTicks;
        bool hostAlive;
    };
    const Case cases[] = {{"one tick, host there", 1, true},
                          {"three ticks, host there", 3, true},
                          {"one tick, host gone", 1, false},
                          {"three ticks, host gone", 3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakePlatform p;
        screensaver::resetModuleState();
        glrec::recorder().clear();
        const auto h = p.addForeignWindow(200, 150);
        int events = 0;
        bool ticking = false;  // a tick's own event processing is not counted
        bool tickedBeforeEmbedding = false;
        std::size_t closedAt = 0;
        p.onProcessEvents = [&] {
            if (ticking) return;
            Mainform& f = *screensaver::mainform;
            const auto pic = f.picture1();
            if (++events == 1) {
                tickedBeforeEmbedding = p.windows[pic].parent != h && !screensaver::previewActive;
                if (!c.hostAlive) p.windows[h].alive = false;
                ticking = true;
                for (int i = 0; i < c.earlyTicks; ++i) f.onTimer();
                ticking = false;
            } else if (events == 6) {  // in the frame loop: the host closes the preview
                closedAt = p.calls.size();
                p.callWindowProc(p.windows[pic].proc, pic, platform::WM_CLOSE, 0, 0);
                f.onTimer();
            }
        };
        int status = -1;
        try {
            screensaver::Main(p, screensaver::readArgumentText("/P " + std::to_string(h)));
        } catch (const ProgramEnded& e) {
            status = e.status;
        }
        EXPECT_EQ(status, 0);
        EXPECT_TRUE(tickedBeforeEmbedding) << "the ticks came during set-up's first event processing";
        const auto pic = std::to_string(screensaver::mainform->picture1());
        const bool embedded = p.called("setParent(" + pic + "," + std::to_string(h) + ")");
        if (c.hostAlive) {
            EXPECT_TRUE(embedded) << "the preview appears";
            EXPECT_TRUE(screensaver::previewEmbedded);
            ASSERT_GT(closedAt, 0u) << "the run reached the frame loop";
            const auto framesBeforeClose = std::count(
                p.calls.begin(), p.calls.begin() + static_cast<std::ptrdiff_t>(closedAt), "swapBuffers(" + pic + ")");
            EXPECT_GE(framesBeforeClose, 2) << "it drew in the host's window";
        } else {
            EXPECT_FALSE(embedded) << "a host gone before the embedding ends the run at that tick";
            EXPECT_EQ(events, 1);
            EXPECT_FALSE(p.called("createContext"));
        }
        EXPECT_EQ(p.calls.back(), "endProgram(0)");
    }
}

TEST_F(PreviewTest, HandleOfNoWindowEndsAtTheFirstTick) {
    for (const char* args : {"/P abc", "/P 777"}) {
        FakePlatform p;
        screensaver::resetModuleState();
        int events = 0;
        p.onProcessEvents = [&] {
            if (++events == 3) screensaver::mainform->onTimer();
        };
        try {
            screensaver::Main(p, screensaver::readArgumentText(args));
            ADD_FAILURE() << args << ": Main returned";
        } catch (const ProgramEnded& e) {
            EXPECT_EQ(e.status, 0);
        }
        const auto pic = std::to_string(screensaver::mainform->picture1());
        EXPECT_TRUE(p.called("moveWindow(" + pic + ",0,0,0,0)")) << args;
    }
}

// Where start errors are reported (Linux), a host's window that did not exist
// as the preview started still ends the run at the first tick, and says so;
// one that existed and went away ends it quietly, as before.
TEST_F(PreviewTest, HostWindowMissingFromTheStartIsReportedAtTheFirstTick) {
    struct Case {
        std::string args;
        bool hostGoes;  // the fixture's host exists and goes before the tick
        std::string said;
        int status;
    };
    const Case cases[] = {
        {"/P 777", false, "sparks: window 0x309 does not exist\n", 2},
        {"/P -1", false, "sparks: window 0xffffffff does not exist\n", 2},
        {"/P&HZZZ", false, "sparks: window 0x0 does not exist\n", 2},
        {"/P " + std::to_string(host), true, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        FakePlatform p;
        screensaver::resetModuleState();
        const auto h = p.addForeignWindow(200, 150);
        ASSERT_EQ(h, host) << "the same handle as the fixture's host";
        int events = 0;
        p.onProcessEvents = [&] {
            if (++events != 3) return;
            if (c.hostGoes) p.windows[h].alive = false;
            screensaver::mainform->onTimer();
        };
        platform::StartRequest start = screensaver::readArgumentText(c.args);
        start.reportsErrors = true;
        testing::internal::CaptureStderr();
        int status = -1;
        try {
            screensaver::Main(p, start);
        } catch (const ProgramEnded& e) {
            status = e.status;
        }
#ifdef _WIN32
        // A program without a console: its lines for the user go nowhere.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
#else
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said);
#endif
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(events, 3) << "ended at the first tick";
        EXPECT_TRUE(p.called("deleteContext")) << "through the unload handler, GL released";
    }
}

TEST_F(PreviewTest, EmitterStaysNearTheCentre) {
    screensaver::platformInUse = &fake;
    Mainform f(fake);
    f.previewHooks = shell::previewHooks();
    screensaver::mainform = &f;
    f.load();
    f.screensavermode = false;
    f.previewMode = true;
    f.zoom = 0.5;
    screensaver::previewParent = host;
    screensaver::previewActive = true;
    seedRandom(8);
    for (int i = 0; i < 5000; ++i) {
        f.TimerMove_Timer();
        ASSERT_LT(std::abs(f.mx), 0.05);
        ASSERT_LT(std::abs(f.my), 0.05);
    }
}
