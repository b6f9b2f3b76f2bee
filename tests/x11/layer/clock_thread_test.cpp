// The frame clock's start: once the GL driver is loaded, GLUT starts on a
// helper thread while set-up goes on, and the first reading waits for it.
// Built with ThreadSanitizer in scripts/test.sh, this is where a race between
// the helper and the drawing thread would show.
#include <gtest/gtest.h>

#include <string>

#include "platform/Clock.h"
#include "platform/x11/X11Platform.h"
#include "tests/x11/layer/GlRequest.h"

namespace {

using namespace platform;

TEST(FrameClockStart, GlutStartsOnItsHelperBesideTheGlSetUp) {
    std::string error;
    auto p = x11::openX11Platform(error);
    ASSERT_NE(p, nullptr) << error;
    const WindowHandle w = p->createWindow(nullptr, 0, 64, 48);
    ASSERT_NE(w, 0);
    const DeviceContext dc = p->getDC(w);

    const PixelFormatDescriptor pfd = sparks::testing::rgbaDoubleBuffered();
    // Choosing the format loads the GL driver and sets the helper going; the
    // context is made while it runs, as the program does.
    const int format = p->choosePixelFormat(dc, pfd);
    ASSERT_NE(format, 0);
    ASSERT_TRUE(p->setPixelFormat(dc, format, pfd));
    const GLContextHandle context = p->createContext(dc);
    ASSERT_NE(context, 0);
    ASSERT_TRUE(p->makeCurrent(dc, context));
    p->showWindow(w, true);
    p->processPendingEvents();

    // GLUT's count starts when GLUT does, so the first reading is small and
    // the clock then runs forwards.
    const std::int32_t first = elapsedTimeMs();
    EXPECT_GE(first, 0);
    EXPECT_LT(first, 60000);
    EXPECT_TRUE(p->swapBuffers(dc));
    EXPECT_GE(elapsedTimeMs(), first);

    EXPECT_TRUE(p->makeCurrent(0, 0));
    EXPECT_TRUE(p->deleteContext(context));
}

}  // namespace
