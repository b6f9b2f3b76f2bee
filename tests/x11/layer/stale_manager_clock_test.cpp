// The frame clock's start where the root still names the check window of a
// window manager that died: GLUT's start cannot use such a display, and the
// clock must start and run all the same. A process of its own: the clock
// starts once per process.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/Clock.h"
#include "platform/x11/X11Platform.h"
#include "tests/x11/layer/GlRequest.h"

namespace {

using namespace platform;
using namespace std::chrono_literals;

TEST(FrameClockStart, StartsAndRunsWhereTheRootNamesADeadManagersCheckWindow) {
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    const Window root = DefaultRootWindow(other);
    const Window check = XCreateSimpleWindow(other, root, 0, 0, 1, 1, 0, 0, 0);
    const Atom supportingCheck = XInternAtom(other, "_NET_SUPPORTING_WM_CHECK", False);
    for (Window w : {root, check})
        XChangeProperty(other, w, supportingCheck, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&check), 1);
    XDestroyWindow(other, check);
    XSync(other, False);

    std::string error;
    auto p = x11::openX11Platform(error);
    ASSERT_NE(p, nullptr) << error;
    const WindowHandle w = p->createWindow(nullptr, 0, 64, 48);
    const DeviceContext dc = p->getDC(w);
    const PixelFormatDescriptor pfd = sparks::testing::rgbaDoubleBuffered();
    const int format = p->choosePixelFormat(dc, pfd);  // where GLUT would start
    ASSERT_NE(format, 0);
    ASSERT_TRUE(p->setPixelFormat(dc, format, pfd));
    const GLContextHandle context = p->createContext(dc);
    ASSERT_NE(context, 0);
    ASSERT_TRUE(p->makeCurrent(dc, context));

    // The first reading would have ended the process, had GLUT been started.
    const std::int32_t first = elapsedTimeMs();
    EXPECT_GE(first, 0);
    EXPECT_LT(first, 60000);
    std::this_thread::sleep_for(50ms);
    EXPECT_GT(elapsedTimeMs(), first);

    EXPECT_TRUE(p->makeCurrent(0, 0));
    EXPECT_TRUE(p->deleteContext(context));
    XDeleteProperty(other, root, supportingCheck);
    XCloseDisplay(other);
}

}  // namespace
