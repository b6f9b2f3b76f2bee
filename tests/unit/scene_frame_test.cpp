/*
 * Checks the timing and the GL calls of drawn frames against a recorder that also supplies the
 * clock. Tests set elapsedMs, call render(), then read the form's counters through Peer or the
 * recorded calls by position. A frame is counted when it comes more than 33 ms after the last
 * counted one. A counted frame more than 1000 ms after the current window began closes that
 * window: the count becomes fps and the mouse move count drops by one. The clock must be set
 * before render(), which reads it.
 */
#include <GL/gl.h>

#include "tests/unit/SceneFixture.h"

using namespace sparks;

namespace {

// Draws frames every `interval` ms from t = 0 up to `until`.
void drawEvery(Mainform& form, int interval, int from, int until) {
    for (int t = from; t <= until; t += interval) {
        glrec::recorder().elapsedMs = t;
        form.render();
    }
}

}  // namespace

TEST_F(SceneTest, MeasuredRateDependsOnHowFramesDivide34ms) {
    struct Case {
        int interval;
        double fps;
    };
    // At 16 ms each third frame is counted, 48 ms apart, and 21 * 48 = 1008 is the first to pass
    // 1000. At 17 ms it is each second frame, 30 * 34 = 1020; at 10 ms each fourth, 26 * 40 =
    // 1040; at 100 ms each frame, 11 * 100 = 1100.
    for (const auto c : {Case{100, 11}, Case{17, 30}, Case{16, 21}, Case{10, 26}}) {
        Mainform f(fake);
        f.load();
        drawEvery(f, c.interval, 0, 5000);
        EXPECT_EQ(Peer::fps(f), c.fps) << "every " << c.interval << " ms";
    }
}

TEST_F(SceneTest, FrameCountedOnlyMoreThan33msAfterTheLast) {
    drawEvery(form, 100, 0, 500);
    const auto counted = Peer::frameCount(form);
    // 533 - 500 = 33 is not enough. The frame is drawn but leaves lastFrameTime at 500, so the one
    // at 534 is measured from there and counts.
    glrec::recorder().elapsedMs = 533;
    form.render();
    EXPECT_EQ(Peer::frameCount(form), counted);
    EXPECT_EQ(Peer::lastFrameTime(form), 500);
    glrec::recorder().elapsedMs = 534;
    form.render();
    EXPECT_EQ(Peer::frameCount(form), counted + 1);
}

TEST_F(SceneTest, FirstSecondDoesNotCallTheController) {
    // -0.999 taken as a position between -1 and 1 lies 0.0005 of the way from 10 to 10000: 10 +
    // 9990 * 0.0005 = 14.995. The title shows that figure, and the spawned count is 15.
    Peer::lod(form).addSetting("Triangles", 10, 10000, -0.999);
    drawEvery(form, 10, 0, 1000);
    // The 25th counted frame falls at exactly 1000 ms, which does not close the window; the 26th,
    // at 1040, does.
    EXPECT_EQ(Peer::fps(form), 0);
    EXPECT_FALSE(fake.called("setTitle"));
    EXPECT_EQ(Peer::spawnedCount(form), 15);
    drawEvery(form, 10, 1010, 1200);  // the first window has closed
    EXPECT_GT(Peer::fps(form), 0);
    EXPECT_TRUE(fake.called("setTitle(1001,26,0,14.995)")) << "status line in the main window's title";
}

TEST_F(SceneTest, LongPauseClosesOneWindowAndLowersMoveCountOnce) {
    drawEvery(form, 100, 0, 1100);  // first window closes at 1100
    ASSERT_EQ(Peer::fps(form), 11);
    EXPECT_EQ(Peer::mouseMoveCount(form), -1);
    drawEvery(form, 100, 1200, 1400);  // three frames, then a pause
    // This is the fourth counted frame since 1100. It closes one window although 7900 ms have
    // passed, and fps is the plain count of 4, not a rate scaled to the pause.
    glrec::recorder().elapsedMs = 9000;
    form.render();
    EXPECT_EQ(Peer::fps(form), 4);
    EXPECT_EQ(Peer::mouseMoveCount(form), -2);
}

TEST_F(SceneTest, MoveCountHoldsAtTheBottomOfItsRange) {
    // Windows close at 1100 and 2200. This is the lowest 16-bit value, so lowering it further
    // would wrap to a large positive count.
    Peer::mouseMoveCount(form) = -32768;
    drawEvery(form, 100, 0, 2200);
    EXPECT_EQ(Peer::mouseMoveCount(form), -32768);
}

TEST_F(SceneTest, DefaultRenderStateEveryFrame) {
    auto& rec = glrec::recorder();
    // The second pass shows that the state is set again and not kept from the first frame.
    for (int frame = 0; frame < 2; ++frame) {
        rec.clear();
        form.render();
        const std::vector<std::string> expected = {"glClear",      "glShadeModel", "glDepthFunc", "glEnable",
                                                   "glDisable",    "glDisable",    "glDisable",   "glDisable",
                                                   "glPushMatrix", "glRotated",    "glPopMatrix"};
        EXPECT_EQ(rec.names(), expected);
        EXPECT_EQ(rec.calls[0].args[0], GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        EXPECT_EQ(rec.calls[1].args[0], GL_SMOOTH);
        EXPECT_EQ(rec.calls[2].args[0], GL_LEQUAL);
        EXPECT_EQ(rec.calls[3].args[0], GL_DEPTH_TEST);
        EXPECT_EQ(rec.calls[4].args[0], GL_BLEND);
        EXPECT_EQ(rec.calls[5].args[0], GL_NORMALIZE);
        EXPECT_EQ(rec.calls[6].args[0], GL_LIGHT0);
        EXPECT_EQ(rec.calls[7].args[0], GL_LIGHTING);
        EXPECT_EQ(rec.calls[9].args, (std::vector<double>{0, 0, 1, 0}));
    }
    EXPECT_EQ(fake.calls.back(), "swapBuffers(1001)");
}

TEST_F(SceneTest, AllSwitchesOnAndRotation) {
    form.depth = false;
    form.blend = form.norm = form.light = form.rotate = true;
    auto& rec = glrec::recorder();
    rec.clear();
    form.render();
    const std::vector<std::string> expected = {"glClear",   "glShadeModel", "glDisable",    "glEnable",  "glBlendFunc",
                                               "glEnable",  "glEnable",     "glLightfv",    "glLightfv", "glLightfv",
                                               "glLightfv", "glEnable",     "glPushMatrix", "glRotated", "glPopMatrix"};
    // Stops the test on a mismatch, since the checks below pick calls by their index in this list.
    ASSERT_EQ(rec.names(), expected);
    EXPECT_EQ(rec.calls[2].args[0], GL_DEPTH_TEST);
    EXPECT_EQ(rec.calls[3].args[0], GL_BLEND);
    EXPECT_EQ(rec.calls[4].args, (std::vector<double>{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}));
    EXPECT_EQ(rec.calls[5].args[0], GL_NORMALIZE);
    EXPECT_EQ(rec.calls[6].args[0], GL_LIGHTING);
    EXPECT_EQ(rec.calls[7].args, (std::vector<double>{GL_LIGHT0, GL_POSITION, 10, 10, 10, 1}));
    EXPECT_EQ(rec.calls[8].args, (std::vector<double>{GL_LIGHT0, GL_AMBIENT, 0, 0, 0, 1}));
    EXPECT_EQ(rec.calls[9].args, (std::vector<double>{GL_LIGHT0, GL_DIFFUSE, 1, 1, 1, 1}));
    EXPECT_EQ(rec.calls[10].args, (std::vector<double>{GL_LIGHT0, GL_SPECULAR, 1, 1, 1, 1}));
    EXPECT_EQ(rec.calls[11].args[0], GL_LIGHT0);

    // Frames are drawn at 0, 0.1, 0.2, ...; the 3601st is back at 0.
    std::vector<double> angles{rec.calls[13].args[0]};
    // 3600 steps of 0.1 make a full turn. The last angle but one is compared with a tolerance for
    // rounding, but the return to 0 must be exact.
    for (int i = 1; i <= 3600; ++i) {
        rec.clear();
        form.render();
        angles.push_back(rec.named("glRotated")[0].args[0]);
    }
    EXPECT_EQ(angles[0], 0);
    EXPECT_DOUBLE_EQ(angles[1], 0.1);
    EXPECT_DOUBLE_EQ(angles[2], 0.2);
    EXPECT_NEAR(angles[3599], 359.9, 1e-9);
    EXPECT_EQ(angles[3600], 0);
}

TEST_F(SceneTest, ResizeSetsViewportAndProjectionThenDraws) {
    fake.windows[form.hWnd()].width = 1600;
    fake.windows[form.hWnd()].height = 900;
    form.zoom = 1;
    auto& rec = glrec::recorder();
    rec.clear();
    form.Form_Resize();
    EXPECT_EQ(Peer::widthPx(form), 1600);
    EXPECT_EQ(Peer::heightPx(form), 900);
    const auto names = rec.names();
    // The seventh call, glClear, begins the frame that the resize draws once the projection is
    // set.
    const std::vector<std::string> head(names.begin(), names.begin() + 7);
    EXPECT_EQ(head, (std::vector<std::string>{"glViewport", "glMatrixMode", "glLoadIdentity", "gluOrtho2D",
                                              "glMatrixMode", "glLoadIdentity", "glClear"}));
    EXPECT_EQ(rec.calls[0].args, (std::vector<double>{0, 0, 1600, 900}));
    EXPECT_EQ(rec.calls[1].args[0], GL_PROJECTION);
    EXPECT_EQ(rec.calls[3].args, (std::vector<double>{-1, 1, -1, 1}));
    EXPECT_EQ(rec.calls[4].args[0], GL_MODELVIEW);
    EXPECT_EQ(rec.structureFault(), "");

    fake.windows[form.hWnd()].minimised = true;
    // A width unlike the stored 1600 makes it visible if a minimised window's size were taken
    // over.
    fake.windows[form.hWnd()].width = 10;
    rec.clear();
    const auto swaps = std::count(fake.calls.begin(), fake.calls.end(), "swapBuffers(1001)");
    form.Form_Resize();
    EXPECT_TRUE(rec.calls.empty());  // no viewport change and no frame
    EXPECT_EQ(Peer::widthPx(form), 1600);
    EXPECT_EQ(std::count(fake.calls.begin(), fake.calls.end(), "swapBuffers(1001)"), swaps);
}

TEST_F(SceneTest, FrameTimingCarriesOnAcrossTheClocksWrap) {
    // The signed 32-bit millisecond count turns negative after 2^31 ms (24.8
    // days): frames every 100 ms from 3 s before that to 6 s after it.
    const std::int64_t wrapAt = std::int64_t{1} << 31;
    // Keeps the low 32 bits and reads them as signed: 2^31 becomes -2147483648, and 24 ms later
    // the clock reads -2147483624.
    auto clockAt = [](std::int64_t ms) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(ms)); };
    std::int16_t moveCountBeforeWrap = 0;
    double fpsBeforeWrap = 0;
    // Windows last 1100 ms here. The first frame closes one at once, the next close 1900 and 800
    // ms before the wrap, then 300, 1400, 2500, 3600, 4700 and 5800 ms after it.
    for (std::int64_t t = wrapAt - 3000; t <= wrapAt + 6000; t += 100) {
        glrec::recorder().elapsedMs = clockAt(t);
        form.render();
        if (t == wrapAt - 100) {
            moveCountBeforeWrap = Peer::mouseMoveCount(form);
            fpsBeforeWrap = Peer::fps(form);
        }
    }
    EXPECT_EQ(fpsBeforeWrap, 11);
    EXPECT_EQ(Peer::fps(form), 11) << "every window after the wrap still holds 11 frames";
    EXPECT_LT(Peer::lastFrameTime(form), 0) << "frames are still counted after the wrap";
    // About one window a second: six more in the six seconds after the wrap.
    EXPECT_GE(moveCountBeforeWrap - Peer::mouseMoveCount(form), 5);
    EXPECT_LE(moveCountBeforeWrap - Peer::mouseMoveCount(form), 6);

    // The 34 ms rule holds across the wrap too.
    Mainform f(fake);
    f.load();
    Peer::lastFrameTime(f) = clockAt(wrapAt - 10);
    // The window's start is moved as well; otherwise a counted frame would close a window and the
    // count of 1 below would be lost.
    Peer::lastSecondTime(f) = clockAt(wrapAt - 10);
    glrec::recorder().elapsedMs = clockAt(wrapAt + 23);
    f.render();
    EXPECT_EQ(Peer::frameCount(f), 0) << "33 ms after the last counted frame";
    glrec::recorder().elapsedMs = clockAt(wrapAt + 24);
    f.render();
    EXPECT_EQ(Peer::frameCount(f), 1) << "34 ms after it";
    EXPECT_EQ(Peer::lastFrameTime(f), clockAt(wrapAt + 24));
}
