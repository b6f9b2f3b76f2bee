/*
 * Drives a form through its input and timer handlers to check which input ends the run and how the
 * emitter wanders. The input tests read the outcome from the fake platform's end request. The
 * emitter tests script or seed the random draws, so a step can be worked out by hand or repeated.
 */
#include "particles/Random.h"
#include "tests/unit/SceneFixture.h"

using namespace sparks;

TEST_F(SceneTest, KeysThatProduceCharactersAndButtonReleasesEnd) {
    form.onKeyDown(50);
    form.onKeyUp(50);
    EXPECT_FALSE(fake.endRequested());
    EXPECT_TRUE(ends([&] { form.onKeyPress('a'); }));

    fake.startAnotherRun();
    Mainform second(fake);
    second.load();
    EXPECT_TRUE(ends([&] { second.onMouseUp(); }));
}

TEST_F(SceneTest, TwentySixthQuickMoveEnds) {
    for (int i = 0; i < 25; ++i) form.onMouseMove();
    EXPECT_FALSE(fake.endRequested());
    EXPECT_EQ(Peer::mouseMoveCount(form), 25);
    EXPECT_TRUE(ends([&] { form.onMouseMove(); }));
}

TEST_F(SceneTest, StillSecondsRaiseTheMovesNeeded) {
    for (int t = 0; t <= 60000; t += 100) {  // a minute of frames with a still mouse
        glrec::recorder().elapsedMs = t;
        form.render();
    }
    // Still frames have pushed the count to -54 or lower, so 79 or more moves only bring it back
    // to 25.
    const int needed = 25 - Peer::mouseMoveCount(form);
    EXPECT_GE(needed, 25 + 54);
    for (int i = 0; i < needed; ++i) form.onMouseMove();
    EXPECT_FALSE(fake.endRequested());
    EXPECT_TRUE(ends([&] { form.onMouseMove(); }));
}

TEST_F(SceneTest, PreviewIgnoresInput) {
    form.screensavermode = false;
    form.previewMode = true;
    for (int i = 0; i < 100; ++i) form.onMouseMove();
    form.onKeyPress('a');
    form.onMouseUp();
    EXPECT_FALSE(fake.endRequested());
}

TEST_F(SceneTest, EmitterStepsAndIsClampedToTheSquare) {
    form.zoom = 1;
    form.mx = 0.5;
    form.my = 1;
    fake.onProcessEvents = [] {};
    {
        // A draw d shifts a coordinate by (d - 0.5) / 10, x first; my would reach 1.05 and is held
        // at 1.
        ScriptedDraws d({0.75f, 1.0f});  // +0.025 and an outward +0.05
        form.TimerMove_Timer();
    }
    EXPECT_EQ(form.ox, 0.5);
    EXPECT_EQ(form.oy, 1);
    EXPECT_DOUBLE_EQ(form.mx, 0.525);
    EXPECT_EQ(form.my, 1);
    EXPECT_EQ(fake.calls.back(), "processPendingEvents()");

    form.mx = -0.99;
    {
        ScriptedDraws d({0.0f, 0.5f});
        form.TimerMove_Timer();
    }
    EXPECT_EQ(form.mx, -1);

    form.autoMove = false;
    {
        // An empty script throws on the first draw, so taking one here fails the test.
        ScriptedDraws none({});
        form.TimerMove_Timer();  // no draw taken
    }
    EXPECT_EQ(form.mx, -1);
}

TEST_F(SceneTest, FullScreenWalkStaysInsideTheSquare) {
    seedRandom(3);
    form.zoom = 1;
    for (int i = 0; i < 20000; ++i) {
        form.TimerMove_Timer();
        ASSERT_LE(std::abs(form.mx), 1);
        ASSERT_LE(std::abs(form.my), 1);
        // ox keeps mx from before the step; 1e-12 absorbs rounding.
        ASSERT_LE(std::abs(form.mx - form.ox), 0.05 + 1e-12);
    }
}
