// Start-up and set-up of the saver modes, run through the start-up routine on
// the recording platform. Each test ends the run from inside the event
// processing as a user, a host or the window system would; the start-up
// routine then unloads and ends the program.
#include <GL/gl.h>

#include "tests/unit/SceneFixture.h"

using namespace sparks;
using platform::fake::FakePlatform;
using platform::fake::ProgramEnded;

// The event handler acts as a script keyed to the number of calls: the first comes during set-up,
// the second once the window is shown, the third after the first buffer swap. The key press on the
// third call ends the loop, which would otherwise run for ever.
TEST_F(StartTest, FullScreenSetUpInOrder) {
    int events = 0;
    // Starting at -1 makes the checks below fail if the handler never reaches the point where it
    // records a value, since 0 is a valid result.
    int filledAtFirstEvents = -1;
    int spawnedAfterFirstFrame = -1;
    fake.onProcessEvents = [&] {
        ++events;
        if (events == 1) {
            // A resize reported during set-up draws a frame before GL and the
            // "Triangles" setting exist.
            form().onResize();
            filledAtFirstEvents = Peer::filledSlots(form());
        }
        if (events == 3) {  // after the first frame of the loop
            spawnedAfterFirstFrame = Peer::spawnedCount(form());
            form().onKeyPress('x');
        }
    };
    EXPECT_EQ(run("/S"), 0);
    EXPECT_EQ(filledAtFirstEvents, 0);
    EXPECT_EQ(spawnedAfterFirstFrame, 15);
    EXPECT_EQ(Peer::filledSlots(form()), 15);

    const std::vector<std::string> order = {"findWindow(Screen Saver Main Form)",
                                            "createWindow(1001,0,312,213)",
                                            "startTimer(1001,500)",
                                            "showCursor(0)",
                                            "moveWindow(1001,0,0,1600,900)",
                                            "setTitle(1001,)",
                                            "setBorderless(1001)",
                                            "setPointerStyle(1001,99)",
                                            "setTopmost(1001)",
                                            "setWindowStateNormal(1001)",
                                            "processPendingEvents()",
                                            "choosePixelFormat(1001,40,37,16,16,24)",
                                            "setPixelFormat(1001,7)",
                                            "createContext(1001)",
                                            "makeCurrent(1001,1)",
                                            "showWindow(1001,1)",
                                            "processPendingEvents()",
                                            "swapBuffers(1001)",
                                            "processPendingEvents()",
                                            "showCursor(1)",
                                            "makeCurrent(0,0)",
                                            "deleteContext(1)",
                                            "endProgram(0)"};
    // Looks for the list as a subsequence, so other calls may lie between the entries. Moving next
    // past each match makes the three processPendingEvents() entries match three separate calls. A
    // new entry must go where the call really happens.
    std::size_t next = 0;
    for (const auto& call : order) {
        const auto found = position(call, next);
        ASSERT_LT(found, fake.calls.size()) << call << " missing or out of order";
        next = found + 1;
    }
    EXPECT_EQ(form().zoom, 1.0);
    EXPECT_EQ(fake.cursorCount, 0);  // hidden at set-up, shown again on unload
    EXPECT_EQ(form().gravityForce().decayRate, 0);
    EXPECT_EQ(form().gravityForce().direction.Y, -0.001);
    ASSERT_EQ(form().globalForces().size(), 1u);
    // Compares addresses: the list must point at the form's own gravity force, not at a copy that
    // would miss later changes to it.
    EXPECT_EQ(form().globalForces()[0], &form().gravityForce());
    EXPECT_GE(Peer::genome(form()).getGenomeLength(), 100);
    EXPECT_LE(Peer::genome(form()).getGenomeLength(), 200);
    EXPECT_EQ(glrec::recorder().named("glClearColor").size(), 1u);
    EXPECT_EQ(glrec::recorder().structureFault(), "");
}

TEST_F(StartTest, FullScreenWindowCoversEveryMonitor) {
    // The desktop as the platform reports it, and where the window goes, at 15
    // twips per pixel (96 dpi) and at 10 (144 dpi).
    const struct {
        // The desktop is given as left, top, right, bottom, but moveWindow takes a width and a
        // height: from -864 to 800 is 1664 wide, and from -120 to 600 is 720 high. The pixel
        // result must not depend on the twips.
        platform::Rect desktop;
        float twips;
        const char* move;
    } cases[] = {
        {{0, 0, 1600, 900}, 15, "moveWindow(1001,0,0,1600,900)"},
        {{0, 0, 1664, 600}, 15, "moveWindow(1001,0,0,1664,600)"},             // a second monitor on the right
        {{-864, 0, 800, 600}, 15, "moveWindow(1001,-864,0,1664,600)"},        // one left of the primary
        {{-864, -120, 800, 600}, 10, "moveWindow(1001,-864,-120,1664,720)"},  // and above it, at 144 dpi
    };
    for (const auto& c : cases) {
        // Each case is a complete run, so the module state and the GL context left by the one
        // before must be reset, and a new platform keeps its calls apart.
        screensaver::resetModuleState();
        glContext = 0;
        FakePlatform desk;
        desk.screen = c.desktop;
        desk.twipsX = desk.twipsY = c.twips;
        // The window is moved before events are first processed, so ending the run at once still
        // leaves the call to look for.
        desk.onProcessEvents = [&] { form().onKeyPress('x'); };
        int status = -1;
        try {
            screensaver::Main(desk, screensaver::readArgumentText("/S"));
        } catch (const ProgramEnded& e) {
            status = e.status;
        }
        EXPECT_EQ(status, 0);
        EXPECT_NE(std::find(desk.calls.begin(), desk.calls.end(), c.move), desk.calls.end()) << c.move;
    }
}

TEST_F(StartTest, WindowSystemClosingTheFullScreenWindowEndsTheRun) {
    int events = 0;
    std::size_t closedAt = 0;
    fake.onProcessEvents = [&] {
        if (++events == 4) {  // in the frame loop
            closedAt = fake.calls.size();
            form().onClose();
        }
    };
    EXPECT_EQ(run("/S"), 0);
    ASSERT_GT(closedAt, 0u);
    // The handler asks for the end; the loop returns at once, and the start-up
    // routine unloads: the cursor back before the context is released, then
    // the end, and nothing else.
    const std::vector<std::string> tail(fake.calls.begin() + static_cast<std::ptrdiff_t>(closedAt), fake.calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"requestEnd(0)", "showCursor(1)", "makeCurrent(0,0)", "deleteContext(1)",
                                              "endProgram(0)"}));
    EXPECT_EQ(fake.cursorCount, 0);
}

// Whatever asks for the end, wherever it comes (set-up's pumps before the
// first frame, the frame loop's pump, its wait, a pump nested in the timer's
// handler), the loop and set-up return at once: nothing is drawn after it,
// the form unloads exactly once, and the program ends once with the status
// asked for.
TEST_F(StartTest, EveryEndIsCarriedOutOnceAfterThePumpsReturn) {
    struct Ask {
        const char* what;
        void (*ask)(FakePlatform&, Mainform&);
        int status;
    };
    const Ask asks[] = {
        {"a key", [](FakePlatform&, Mainform& f) { f.onKeyPress('x'); }, 0},
        {"a button released", [](FakePlatform&, Mainform& f) { f.onMouseUp(); }, 0},
        {"the window system's close", [](FakePlatform&, Mainform& f) { f.onClose(); }, 0},
        // As a Linux layer's pump carries out a stop signal.
        {"a stop signal",
         [](FakePlatform& p, Mainform& f) {
             f.onClose();
             p.requestEnd(0);
         },
         0},
        {"a lost display", [](FakePlatform& p, Mainform&) { p.requestEnd(1); }, 1},
    };
    struct When {
        const char* what;
        int event;    // the pump's call in which it comes (1 and 2: set-up's)
        bool inWait;  // in the frame loop's wait rather than its pump
        bool nested;  // inside the pump that the timer's handler runs
    };
    const When whens[] = {
        {"set-up, before GL", 1, false, false},
        {"set-up, after GL", 2, false, false},
        {"the frame loop's pump", 4, false, false},
        {"the frame loop's wait", 3, true, false},
        {"a pump inside the timer's handler", 5, false, true},
    };
    for (const Ask& a : asks)
        for (const When& w : whens) {
            SCOPED_TRACE(std::string(a.what) + " in " + w.what);
            screensaver::resetModuleState();
            glContext = 0;
            FakePlatform p;
            int pumps = 0, waits = 0, after = 0;
            bool ticking = false;
            const auto ask = [&] {
                if (p.endRequested()) ++after;  // a delivery after the end: the fake refuses it
                a.ask(p, form());
            };
            p.onProcessEvents = [&] {
                ++pumps;
                if (ticking) {
                    if (w.nested) ask();
                    return;
                }
                if (!w.inWait && pumps == w.event) {
                    if (w.nested) {
                        ticking = true;
                        form().onTimer();  // its handler pumps again, and the end comes in there
                        ticking = false;
                    } else {
                        ask();
                    }
                }
            };
            p.onWait = [&](std::int64_t until) {
                glrec::recorder().pacingMicros = until;
                if (w.inWait && ++waits == 1) ask();
            };
            int status = -1;
            try {
                screensaver::Main(p, screensaver::readArgumentText("/S"));
            } catch (const ProgramEnded& e) {
                status = e.status;
            }
            EXPECT_EQ(status, a.status);
            EXPECT_EQ(after, 0);
            EXPECT_EQ(p.framesAfterTheEndRequest(), 0) << "nothing drawn after the end was asked for";
            EXPECT_EQ(std::count(p.calls.begin(), p.calls.end(), "showCursor(1)"), 1) << "unloaded once";
            EXPECT_EQ(std::count(p.calls.begin(), p.calls.end(), "makeCurrent(0,0)"), 1) << "GL released once";
            const auto request = std::find_if(p.calls.begin(), p.calls.end(),
                                              [](const std::string& c) { return c.rfind("requestEnd(", 0) == 0; });
            ASSERT_NE(request, p.calls.end());
            const auto pumpsAfter = std::count_if(request, p.calls.end(), [](const std::string& c) {
                return c == "processPendingEvents()" || c.rfind("waitForEvents(", 0) == 0;
            });
            EXPECT_LE(pumpsAfter, 1) << "at most the pump the timer's handler was in returns, then the loop";
            EXPECT_EQ(p.calls.back(), "endProgram(" + std::to_string(a.status) + ")");
            EXPECT_EQ(std::count_if(p.calls.begin(), p.calls.end(),
                                    [](const std::string& c) { return c.rfind("endProgram(", 0) == 0; }),
                      1);
            EXPECT_EQ(p.cursorCount, 0) << "the pointer shown again";
        }
}

TEST_F(StartTest, LoadDefaults) {
    // Main is not run here, so the platform pointer it would need is set by hand before load. The
    // zoom of 0.2 checked below is the value after loading; a full-screen start raises it to 1.
    screensaver::platformInUse = &fake;
    Mainform f(fake);
    f.load();
    EXPECT_TRUE(f.screensavermode);
    EXPECT_FALSE(f.previewMode);
    EXPECT_EQ(f.zoom, 0.2);
    EXPECT_TRUE(f.depth && f.autoMove);
    EXPECT_FALSE(f.blend || f.light || f.norm || f.rotate);
    EXPECT_EQ(f.ox, 0);
    EXPECT_EQ(f.oy, 0);
    EXPECT_EQ(f.drawDC, f.hWnd());
}

TEST_F(StartTest, NoPixelFormatStillRunsTheScene) {
    // A format of 0 means none was found. No context is created then, yet the loop goes on
    // spawning particles, and the unload still passes the handle, still 0, to deleteContext.
    fake.pixelFormat = 0;
    int events = 0;
    fake.onProcessEvents = [&] {
        if (++events == 4) form().onMouseUp();
    };
    EXPECT_EQ(run("/s"), 0);
    EXPECT_FALSE(fake.called("createContext"));
    EXPECT_EQ(Peer::spawnedCount(form()), 15);
    EXPECT_TRUE(fake.called("deleteContext(0)"));
}

TEST_F(StartTest, SecondFullScreenStartShowsNothing) {
    // Any window other than 0 stands for a saver that is already running. The start then returns
    // without ending the program, hence -1 instead of the 0 of a finished run.
    fake.foundWindow = 4242;
    EXPECT_EQ(run("/S"), -1);
    EXPECT_FALSE(fake.called("createWindow"));
}

TEST_F(StartTest, SwitchDispatch) {
    struct Case {
        const char* args;
        const char* firstCall;  // "" when nothing at all is called
    };
    // The letter's case does not matter and the number may follow with or without a blank, but the
    // slash is required: "-s" and "s" start nothing. Only the first call is compared, as it shows
    // which branch was taken.
    const Case cases[] = {
        {"", "showDialog(Sparks GL particle screensaver)"},
        {"/c", "showDialog(Sparks GL particle screensaver)"},
        {"/C:1234", "showDialog(Sparks GL particle screensaver)"},
        {"/a 1234", "changePassword(SCRSAVE,1234,0,0)"},
        {"/A1234", "changePassword(SCRSAVE,1234,0,0)"},
        {"-s", ""},
        {"s", ""},
        {"/", ""},
        {"/X", ""},
    };
    for (const auto& c : cases) {
        FakePlatform p;
        screensaver::resetModuleState();
        screensaver::Main(p, screensaver::readArgumentText(c.args));
        if (*c.firstCall == 0) {
            EXPECT_TRUE(p.calls.empty()) << c.args;
        } else {
            // Stops the test here if nothing was called, because calls[0] must not be read from an
            // empty list.
            ASSERT_FALSE(p.calls.empty()) << c.args;
            EXPECT_EQ(p.calls[0], c.firstCall) << c.args;
        }
        EXPECT_FALSE(p.called("createWindow")) << c.args;
    }
}

// Only the full-screen saver and the live preview draw, so only they get the
// GL driver's heap settings; the dialog, the password change and texts that
// start nothing leave the heap alone.
TEST(DrawingModes, OnlyTheSaverAndThePreviewDraw) {
    struct Case {
        const char* args;
        bool draws;
    };
    // The first switch decides, so "/S /C" draws, and it must stand at the very start, so " /S"
    // does not.
    const Case cases[] = {
        {"/S", true}, {"/s", true},  {"/p 1234", true},  {"/P&H2C00007", true}, {"/S /C", true},
        {"", false},  {"/c", false}, {"/C:1234", false}, {"/a 1234", false},    {"-s", false},
        {"s", false}, {"/", false},  {"/X", false},      {" /S", false},        {"--root", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(screensaver::readArgumentText(c.args).draws(), c.draws) << '"' << c.args << '"';
}

TEST_F(StartTest, TwipsPerPixelRoundToEven) {
    // Both values are ties: 7.5 goes up to 8 and 12.5 down to 12, where rounding halves up would
    // give 13. The password switch opens no window, so no event handler is needed to end the run.
    fake.twipsX = 7.5f;
    fake.twipsY = 12.5f;
    screensaver::Main(fake, screensaver::readArgumentText("/a 1"));
    EXPECT_EQ(screensaver::twipsPerPixelX, 8);
    EXPECT_EQ(screensaver::twipsPerPixelY, 12);
}

TEST(HandleReader, LenientNumbers) {
    struct Case {
        const char* text;
        long long handle;
    };
    // Blanks inside a number are skipped, ties go to the even number (12.5 gives 12, 13.5 gives
    // 14), and E or D starts a power of ten, so 2D2 is 2 * 100. Reading stops at the first
    // character that does not fit, keeping what came before. A value outside the signed 32-bit
    // range gives 0, but the check follows the rounding, so 2147483647.4 still fits. The 0x form
    // takes no sign and just one leading zero: "-0x10" and "00x10" stop at the x and give 0.
    const Case cases[] = {
        {" 1234", 1234},
        {"1234", 1234},
        {" 12.5", 12},
        {" 13.5", 14},
        {" 1 2 3", 123},
        {"\t\n42", 42},
        {" +7", 7},
        {" -9", -9},
        {" 1e3", 1000},
        {" 2D2", 200},
        {" &H1F", 31},
        {" &h2c00007", 46137351},
        {" &O17", 15},
        {" 12abc", 12},
        {" abc", 0},
        {"", 0},
        {" .", 0},
        {" 5.", 5},
        {" 1e", 1},
        {" 99999999999", 0},
        {" -2147483648", -2147483648LL},
        {" 2147483647.4", 2147483647},
        // Window ids as X programs print them.
        {" 0x2C00007", 46137351},
        {" 0X1f", 31},
        {"0x 1 F", 31},
        {" 0x7FFFFFFF", 2147483647},
        {" 0x80000000", 0},
        {" 0x", 0},
        {" 0xg", 0},
        {" 0x1F.5", 31},
        {" -0x10", 0},
        {" 00x10", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(screensaver::readHandle(c.text), c.handle) << '"' << c.text << '"';
}
