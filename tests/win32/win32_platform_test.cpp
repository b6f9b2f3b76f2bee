// The Win32 layer against the real user32, GDI and WGL (under Wine in Xvfb in
// CI): events reach their owner only through the pump, the window procedure
// hook keeps 64-bit message arguments whole, GL contexts work and swap once a
// refresh, the display's timing and power state reach displayTiming, the wait
// for events ends at its time or at the first event, dialogs are built from
// their description, and the program file carries its resources.
#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "platform/ProgramPath.h"
#include "platform/win32/Win32Platform.h"
#include "platform/win32/XpmImage.h"
#include "shell/SparksIcon.h"

#include <windows.h>
#include <GL/gl.h>
#include <dwmapi.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::WindowHandle;
using platform::win32::argumentsAfterProgram;

// The casts go through intptr_t because a pointer and an integer of another width cannot be
// converted to each other by static_cast alone.
HWND hwnd(WindowHandle w) { return reinterpret_cast<HWND>(static_cast<std::intptr_t>(w)); }
// The way back from hwnd(). Windows keeps window handles to 32 significant bits even in 64-bit
// programs, so a handle survives the round trip even where WindowHandle is narrower than a
// pointer.
WindowHandle handle(HWND w) { return static_cast<WindowHandle>(reinterpret_cast<std::intptr_t>(w)); }

// Everything a window's owner hears, in order.
struct Recorder : platform::WindowEvents {
    // Tests compare this whole list with the expected one, so an extra, missing or misplaced event
    // fails them. Most pump and clear it first, to drop what creating the window caused.
    std::vector<std::string> heard;
    void onResize() override { heard.push_back("resize"); }
    // The code goes in as a decimal number: 'a' is heard as "press 97" and Escape as "press 27".
    // Key codes of onKeyDown and onKeyUp are written the same way.
    void onKeyPress(int c) override { heard.push_back("press " + std::to_string(c)); }
    void onKeyDown(int k) override { heard.push_back("down " + std::to_string(k)); }
    void onKeyUp(int k) override { heard.push_back("up " + std::to_string(k)); }
    void onMouseMove() override { heard.push_back("move"); }
    void onMouseUp() override { heard.push_back("button up"); }
    void onTimer() override { heard.push_back("timer"); }
    void onClose() override { heard.push_back("close"); }
};

// Gives each test a platform of its own and destroys the top-level windows made through window().
// Tests that need a foreign window create and destroy it themselves.
class Win32Test : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        platform = platform::win32::openWin32Platform(error);
        // A fatal failure here makes GoogleTest skip the test body but still run TearDown, which
        // copes with it: the list of windows is empty and resetting a null pointer does nothing.
        ASSERT_TRUE(platform) << error;
    }
    void TearDown() override {
        // The windows go while the platform still exists, because destroying a window sends it
        // messages that its procedure must still be there to handle.
        for (HWND w : made) DestroyWindow(w);
        platform.reset();
    }
    WindowHandle window(platform::WindowEvents* events, WindowHandle parent, int width, int height) {
        const WindowHandle w = platform->createWindow(events, parent, width, height);
        // Children are left out because Windows destroys them together with their parent; listing
        // them would destroy them twice. A failed creation gives 0 and is not listed either.
        if (w && !parent) made.push_back(hwnd(w));
        return w;
    }

    std::unique_ptr<platform::Platform> platform;
    std::vector<HWND> made;
};

// The table covers a quoted path with blanks inside, a bare path ended by a blank, tabs between
// path and arguments, and no arguments at all. Blanks before the arguments are dropped, those
// after them stay: "Sparks.scr /P 12  " gives "/P 12  ".
TEST(Win32Arguments, TheProgramsPathIsTakenAway) {
    const struct {
        const char* commandLine;
        const char* arguments;
    } cases[] = {
        {"\"C:\\Windows\\System32\\Sparks.scr\" /p 1234", "/p 1234"},
        {"\"C:\\Program Files\\Sparks\\Sparks.scr\" /c:3080", "/c:3080"},
        {"Sparks.scr /S", "/S"},
        {"C:\\Sparks.scr \t /a 99", "/a 99"},
        {"Sparks.scr", ""},
        {"\"C:\\Sparks.scr\"", ""},
        {"\"C:\\Sparks.scr\"/s", "/s"},
        {"Sparks.scr /P 12  ", "/P 12  "},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(argumentsAfterProgram(c.commandLine), c.arguments) << c.commandLine;
    // A null command line counts as an empty one. It stands outside the table because the loop
    // prints each command line when a case fails.
    EXPECT_EQ(argumentsAfterProgram(nullptr), "");
}

TEST_F(Win32Test, WindowsAreMadeHiddenAtTheirSizeTopLevelWithoutBorderOrTaskbarButton) {
    const WindowHandle main = window(nullptr, 0, 200, 100);
    ASSERT_NE(main, 0);
    const WindowHandle child = window(nullptr, main, 1, 1);
    ASSERT_NE(child, 0);
    EXPECT_FALSE(IsWindowVisible(hwnd(main)));
    EXPECT_EQ(platform->clientSize(main).width, 200);
    EXPECT_EQ(platform->clientSize(main).height, 100);
    // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME, so a result of 0 rules out a
    // plain border as well as a title bar.
    EXPECT_EQ(GetWindowLongPtrA(hwnd(main), GWL_STYLE) & (WS_CAPTION | WS_THICKFRAME), 0);
    // The tool window style is what keeps a visible top-level window out of the taskbar.
    EXPECT_NE(GetWindowLongPtrA(hwnd(main), GWL_EXSTYLE) & WS_EX_TOOLWINDOW, 0);
    EXPECT_EQ(GetParent(hwnd(child)), hwnd(main));
    // The handle must be one that names no window; creation then has to report 0 rather than fall
    // back to a top-level window.
    EXPECT_EQ(platform->createWindow(nullptr, handle(reinterpret_cast<HWND>(0x7FFF0)), 1, 1), 0)
        << "a parent that is no window";
}

TEST_F(Win32Test, InputReachesTheOwnerOnlyThroughThePump) {
    const struct {
        UINT msg;
        WPARAM wParam;
        std::vector<std::string> heard;
    } cases[] = {
        {WM_CHAR, 'a', {"press 97"}},     {WM_CHAR, VK_ESCAPE, {"press 27"}}, {WM_KEYDOWN, VK_SHIFT, {"down 16"}},
        {WM_KEYUP, VK_F1, {"up 112"}},    {WM_MOUSEMOVE, 0, {"move"}},        {WM_LBUTTONDOWN, 0, {}},
        {WM_LBUTTONUP, 0, {"button up"}}, {WM_RBUTTONUP, 0, {"button up"}},   {WM_MBUTTONUP, 0, {"button up"}},
        {WM_CLOSE, 0, {"close"}},
    };
    Recorder owner;
    const WindowHandle w = window(&owner, 0, 100, 100);
    ASSERT_NE(w, 0);
    // Creating the window may have queued messages of its own. Handling them now keeps them out of
    // the first case's record.
    platform->processPendingEvents();
    for (const auto& c : cases) {
        owner.heard.clear();
        // Posting leaves the message in this thread's queue, so the record must still be empty on
        // the next line and filled after the pump. A button going down is heard as nothing; a
        // button going up is heard the same for left, right and middle.
        PostMessageA(hwnd(w), c.msg, c.wParam, 0);
        EXPECT_TRUE(owner.heard.empty()) << "message " << c.msg;
        platform->processPendingEvents();
        EXPECT_EQ(owner.heard, c.heard) << "message " << c.msg;
    }
    // The default window procedure answers WM_CLOSE by destroying the window. That it still exists
    // after the last case shows the message was not passed on to it.
    EXPECT_TRUE(IsWindow(hwnd(w))) << "the owner decides what a close does";
}

TEST_F(Win32Test, AKeyIsTranslatedToTheCharacterItTypes) {
    Recorder owner;
    const WindowHandle w = window(&owner, 0, 100, 100);
    platform->processPendingEvents();
    owner.heard.clear();
    // The pump has to translate this message, which queues a WM_CHAR behind it, and then take that
    // one in the same call. This is why one posted message is heard as "down 32" followed by
    // "press 32". The lParam of 1 is the repeat count.
    PostMessageA(hwnd(w), WM_KEYDOWN, VK_SPACE, 1);
    platform->processPendingEvents();
    EXPECT_EQ(owner.heard, (std::vector<std::string>{"down 32", "press 32"}));
}

TEST_F(Win32Test, AResizeIsHeardFromThePumpAndOnlyWhenTheSizeChanged) {
    Recorder owner;
    const WindowHandle w = window(&owner, 0, 100, 100);
    platform->processPendingEvents();
    owner.heard.clear();
    platform->moveWindow(w, 0, 0, 300, 200);  // Windows sends WM_SIZE at once
    // The size message has already reached the window procedure inside moveWindow, so an owner
    // called straight from there would be on record by now.
    EXPECT_TRUE(owner.heard.empty());
    platform->processPendingEvents();
    EXPECT_EQ(owner.heard, std::vector<std::string>{"resize"});
    owner.heard.clear();
    // The position changes and the size stays 300 by 200, so the owner must hear nothing, even
    // after the pump.
    platform->moveWindow(w, 10, 10, 300, 200);
    platform->processPendingEvents();
    EXPECT_TRUE(owner.heard.empty());
    EXPECT_EQ(platform->clientSize(w).width, 300);
}

TEST_F(Win32Test, TimerTicksArriveThroughThePump) {
    Recorder owner;
    const WindowHandle w = window(&owner, 0, 100, 100);
    platform->processPendingEvents();
    owner.heard.clear();
    platform->startTimer(w, 50);
    // Three periods pass without the queue being looked at. Windows makes a WM_TIMER when the
    // queue is read and folds missed ticks together, so the checks below ask for a first tick and
    // not for three.
    Sleep(150);
    EXPECT_TRUE(owner.heard.empty());
    platform->processPendingEvents();
    ASSERT_FALSE(owner.heard.empty());
    EXPECT_EQ(owner.heard.front(), "timer");
}

// The hooked procedure of the tests below: records, keeps WM_CLOSE, passes the rest on.
platform::Platform* hookPlatform = nullptr;
// A window procedure gets no context argument, so what hookProc needs is kept in globals. The test
// sets hookPlatform and empties hookSaw before it puts the hook on, and keeps here the procedure
// that setWindowProc hands back.
platform::WndProc hookOld = nullptr;
std::vector<std::uint32_t> hookSaw;

// The arguments are 32 bits wide here, so a 64-bit pointer sent as lParam arrives cut. The hook
// still passes on what it was given, and the test below demands that callWindowProc deliver the
// whole value to the procedure underneath.
std::int32_t hookProc(WindowHandle w, std::uint32_t msg, std::int32_t wParam, std::int32_t lParam) {
    hookSaw.push_back(msg);
    // Returning without callWindowProc is what keeps the message from the window's own procedure,
    // and so from its owner.
    if (msg == WM_CLOSE) return 0;
    return hookPlatform->callWindowProc(hookOld, w, msg, wParam, lParam);
}

// Memory above 4 GiB, where a pointer cut to 32 bits points elsewhere.
char* highMemory() {
    // MEM_TOP_DOWN asks for the highest free address, but does not promise one above 4 GiB, so the
    // caller checks the result. The caller also releases the page with VirtualFree.
    void* p = VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT | MEM_TOP_DOWN, PAGE_READWRITE);
    return static_cast<char*>(p);
}

TEST_F(Win32Test, AHookedWindowPassesMessagesOnWithTheirFullArguments) {
    Recorder owner;
    const WindowHandle main = window(nullptr, 0, 100, 100);
    const WindowHandle surface = window(&owner, main, 50, 50);
    ASSERT_NE(surface, 0);
    // Kept to compare with later: the value must differ while the hook is on and be exactly this
    // one again once it is off.
    const LONG_PTR ownProcedure = GetWindowLongPtrA(hwnd(surface), GWLP_WNDPROC);
    hookPlatform = platform.get();
    hookSaw.clear();
    hookOld = platform->setWindowProc(surface, hookProc);
    ASSERT_NE(hookOld, nullptr);
    ASSERT_NE(GetWindowLongPtrA(hwnd(surface), GWLP_WNDPROC), ownProcedure);

    char* text = highMemory();
    ASSERT_NE(text, nullptr);
    // Without this check the test could pass for the wrong reason: a pointer that fits in 32 bits
    // comes through whole even when its upper half is dropped.
    EXPECT_GT(reinterpret_cast<std::uintptr_t>(text), std::uintptr_t{0xFFFFFFFF}) << "no memory above 4 GiB";
    std::strcpy(text, "set from above 4 GiB");
    SendMessageA(hwnd(surface), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
    char read[64] = {};
    GetWindowTextA(hwnd(surface), read, sizeof read);
    EXPECT_STREQ(read, "set from above 4 GiB");

    // A second place in the same 4096-byte page, well clear of the text at its start. WM_GETTEXT
    // writes through its pointer, so this tries the other direction: a cut address would leave the
    // buffer unfilled or hit other memory.
    char* buffer = text + 1024;
    const LRESULT copied = SendMessageA(hwnd(surface), WM_GETTEXT, 64, reinterpret_cast<LPARAM>(buffer));
    // WM_GETTEXT returns the characters copied without the closing null: "set from above 4 GiB"
    // has 20.
    EXPECT_EQ(copied, 20);
    EXPECT_STREQ(buffer, "set from above 4 GiB");
    EXPECT_NE(std::find(hookSaw.begin(), hookSaw.end(), WM_SETTEXT), hookSaw.end());

    // WM_CLOSE stops at the hook: the window's own procedure never hears it.
    SendMessageA(hwnd(surface), WM_CLOSE, 0, 0);
    // The owner hears events from the pump, so without this call the absence of "close" would
    // prove nothing.
    platform->processPendingEvents();
    EXPECT_EQ(std::find(owner.heard.begin(), owner.heard.end(), "close"), owner.heard.end());
    EXPECT_NE(std::find(hookSaw.begin(), hookSaw.end(), WM_CLOSE), hookSaw.end());

    // Taking the hook off gives the window its own procedure back.
    EXPECT_EQ(platform->setWindowProc(surface, hookOld), &hookProc);
    EXPECT_EQ(GetWindowLongPtrA(hwnd(surface), GWLP_WNDPROC), ownProcedure);
    // Emptied so that the check below can show that the next WM_CLOSE went past the hook. The same
    // message that was swallowed before must now reach the owner.
    hookSaw.clear();
    SendMessageA(hwnd(surface), WM_CLOSE, 0, 0);
    platform->processPendingEvents();
    EXPECT_TRUE(hookSaw.empty());
    EXPECT_NE(std::find(owner.heard.begin(), owner.heard.end(), "close"), owner.heard.end());
    VirtualFree(text, 0, MEM_RELEASE);
}

TEST_F(Win32Test, UserServicesPassThrough) {
    const DWORD style = WS_OVERLAPPEDWINDOW;
    RECT outer{0, 0, 320, 240};
    // Grows the rectangle by the frame and title bar, so that the client area, which getClientRect
    // is checked against, comes out at 320 by 240.
    AdjustWindowRect(&outer, style, FALSE);
    // A window made directly with user32 and unknown to the platform. The services below must work
    // on such a handle, since a preview host's window belongs to another program.
    HWND host = CreateWindowA("STATIC", "Sparks test host", style, 0, 0, outer.right - outer.left,
                              outer.bottom - outer.top, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(host, nullptr);
    const WindowHandle main = window(nullptr, 0, 100, 100);
    const WindowHandle surface = window(nullptr, main, 10, 10);

    platform::Rect rect;
    EXPECT_TRUE(platform->getClientRect(handle(host), rect));
    EXPECT_EQ(rect.right - rect.left, 320);
    EXPECT_EQ(rect.bottom - rect.top, 240);
    // The answer is the previous parent, as with the Windows call: first the main window, then, on
    // the way back, the host. Putting the surface back also keeps it from being destroyed along
    // with the host further down.
    EXPECT_EQ(platform->setParent(surface, handle(host)), main);
    EXPECT_EQ(GetParent(hwnd(surface)), host);
    EXPECT_EQ(platform->setParent(surface, main), handle(host));

    platform->setTitle(main, "Sparks Probe Title");
    EXPECT_EQ(platform->findWindow("sparks probe TITLE"), main) << "titles compare without regard to case";
    // A title that no window carries gives 0, not an error.
    EXPECT_EQ(platform->findWindow("Screen Saver Main Form"), 0);

    EXPECT_TRUE(platform->setTopmost(main));
    EXPECT_NE(GetWindowLongPtrA(hwnd(main), GWL_EXSTYLE) & WS_EX_TOPMOST, 0);

    // Windows keeps a display counter for the cursor and returns its new value: showing adds one,
    // hiding takes one off. The pair therefore leaves the counter as it was before the test.
    const int shown = platform->showCursor(true);
    EXPECT_EQ(platform->showCursor(false), shown - 1);

    EXPECT_TRUE(platform->isWindow(handle(host)));
    DestroyWindow(host);
    EXPECT_FALSE(platform->isWindow(handle(host)));
    EXPECT_FALSE(platform->isWindow(0));
    // Filled with distinct values so that a write by the failing call can be noticed: for a
    // destroyed window it must return false and leave the right edge at 3.
    platform::Rect untouched{1, 2, 3, 4};
    EXPECT_FALSE(platform->getClientRect(handle(host), untouched));
    EXPECT_EQ(untouched.right, 3);
}

// Where mpr.dll has the service, the call is handed to it as it stands;
// where it has not, nothing happens and the answer is 0.
TEST_F(Win32Test, ThePasswordChangeGoesToMprOrDoesNothing) {
    HMODULE mpr = LoadLibraryA("mpr.dll");
    // Looked up at run time because not every system's mpr.dll exports it. The same lookup decides
    // which of the two outcomes is expected.
    const FARPROC service = mpr ? GetProcAddress(mpr, "PwdChangePasswordA") : nullptr;
    const std::int32_t result = platform->changePassword("SCRSAVE", 1234, 0, 0);
    if (!service) {
        EXPECT_EQ(result, 0);
        return;
    }
    using PwdChangePassword = DWORD(WINAPI*)(LPCSTR, HWND, DWORD, DWORD);
    // The step through a plain function pointer type keeps compilers from warning about a cast
    // between unlike function types.
    const auto direct = reinterpret_cast<PwdChangePassword>(reinterpret_cast<void (*)()>(service));
    // The service is called a second time, directly and with the same arguments, so the expected
    // value is whatever this system answers and needs no fixed number.
    EXPECT_EQ(result, static_cast<std::int32_t>(direct("SCRSAVE", hwnd(1234), 0, 0)));
}

TEST_F(Win32Test, TheScenesPixelFormatRequestGetsAWorkingGlContext) {
    const WindowHandle main = window(nullptr, 0, 64, 64);
    // The window is shown before anything is drawn, because pixels of a window that is not on
    // screen need not exist and could not be read back reliably.
    platform->showWindow(main, true);
    const platform::DeviceContext dc = platform->getDC(main);
    ASSERT_NE(dc, 0);
    platform::PixelFormatDescriptor request;
    // 40 is the size in bytes of the Windows PIXELFORMATDESCRIPTOR, and 1 is its version.
    request.nSize = 40;
    request.nVersion = 1;
    request.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;  // Windows names, same values
    request.cColorBits = 16;
    request.cAlphaBits = 16;
    request.cDepthBits = 24;
    const int format = platform->choosePixelFormat(dc, request);
    // Pixel formats are numbered from 1; 0 means that none was found.
    ASSERT_GT(format, 0);
    // The request is only a wish, and Windows returns the nearest format it has. What was really
    // chosen is read back and checked for the parts drawing depends on: the three flags, RGBA
    // colour and some depth buffer.
    PIXELFORMATDESCRIPTOR chosen{};
    DescribePixelFormat(GetDC(hwnd(main)), format, sizeof chosen, &chosen);
    EXPECT_EQ(chosen.dwFlags & (PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER),
              DWORD{PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER});
    EXPECT_EQ(chosen.iPixelType, PFD_TYPE_RGBA);
    EXPECT_GT(chosen.cDepthBits, 0);

    EXPECT_TRUE(platform->setPixelFormat(dc, format, request));
    const platform::GLContextHandle context = platform->createContext(dc);
    ASSERT_NE(context, 0);
    ASSERT_TRUE(platform->makeCurrent(dc, context));
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    unsigned char pixel[4] = {};
    // The pixel is read from the back buffer before the swap, because the contents of the back
    // buffer are undefined once it has been swapped.
    glReadBuffer(GL_BACK);
    glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 255);
    EXPECT_EQ(pixel[1], 0);
    EXPECT_TRUE(platform->swapBuffers(dc));
    // The context is released before it is deleted. The second deletion of the same handle, and
    // that of 0, must then report false.
    EXPECT_TRUE(platform->makeCurrent(0, 0));
    EXPECT_TRUE(platform->deleteContext(context));
    EXPECT_FALSE(platform->deleteContext(context)) << "deleted once only";
    EXPECT_FALSE(platform->deleteContext(0));
}

// --- Pacing: the swap, the display's timing, the wait for events ---

// A shown window with the scene's pixel format and a context current on it.
struct GlWindow {
    WindowHandle window = 0;
    platform::DeviceContext dc = 0;
    // Stays 0 when any step of makeGlWindow fails, so callers need to check just this field.
    platform::GLContextHandle context = 0;
};

// Takes the platform's calls in the order WGL requires: a pixel format must be set on the device
// context before a context can be created for it. On success the context is left current, which
// the extension lookups in the tests rely on.
GlWindow makeGlWindow(platform::Platform& p, WindowHandle window) {
    GlWindow gl;
    gl.window = window;
    p.showWindow(window, true);
    gl.dc = p.getDC(window);
    platform::PixelFormatDescriptor request;
    request.nSize = 40;
    request.nVersion = 1;
    request.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    request.cColorBits = 16;
    request.cAlphaBits = 16;
    request.cDepthBits = 24;
    const int format = p.choosePixelFormat(gl.dc, request);
    if (format <= 0 || !p.setPixelFormat(gl.dc, format, request)) return gl;
    gl.context = p.createContext(gl.dc);
    // A context that cannot be made current is reported like one that was never created.
    if (gl.context && !p.makeCurrent(gl.dc, gl.context)) gl.context = 0;
    return gl;
}

// Gives null when the driver lacks the function. wglGetProcAddress needs a current context, so
// this is called after makeGlWindow has succeeded. The inner cast to a plain function pointer type
// avoids a compiler warning.
template <typename Function>
Function wglFunction(const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(wglGetProcAddress(name)));
}

// Waits, up to a generous limit, for the condition; true once it holds.
template <typename Condition>
bool eventually(Condition condition) {
    // The clock counts microseconds, so the limit is five seconds from now. It is there to turn a
    // condition that never holds into a failed test instead of a hang.
    const std::int64_t limit = platform::pacingClockMicros() + 5000000;
    while (!condition()) {
        if (platform::pacingClockMicros() > limit) return false;
        Sleep(1);
    }
    return true;
}

TEST_F(Win32Test, AContextMadeCurrentSwapsOnceARefresh) {
    const GlWindow gl = makeGlWindow(*platform, window(nullptr, 0, 64, 64));
    ASSERT_NE(gl.context, 0);
    using ExtensionsOfDC = const char*(WINAPI*)(HDC);
    const auto extensions = wglFunction<ExtensionsOfDC>("wglGetExtensionsStringARB");
    ASSERT_NE(extensions, nullptr);
    // The list of names is separated by blanks. Blanks put around both the list and the name
    // searched for make it match as a whole word; otherwise "WGL_EXT_swap_control_tear" alone
    // would be taken for it.
    const std::string offered = std::string(" ") + extensions(GetDC(hwnd(gl.window))) + " ";
    ASSERT_NE(offered.find(" WGL_EXT_swap_control "), std::string::npos) << "Wine's GL on Xvfb offers it";
    const auto getInterval = wglFunction<int(WINAPI*)()>("wglGetSwapIntervalEXT");
    const auto setInterval = wglFunction<BOOL(WINAPI*)(int)>("wglSwapIntervalEXT");
    ASSERT_TRUE(getInterval && setInterval);
    // makeGlWindow set no interval itself, so the 1 must come from the platform's makeCurrent.
    // Since 1 may also be the driver's default, the steps below repeat the check from 0.
    EXPECT_EQ(getInterval(), 1);

    // Whatever the interval was, making the context current asks for 1 again.
    ASSERT_TRUE(setInterval(0));
    ASSERT_EQ(getInterval(), 0);
    ASSERT_TRUE(platform->makeCurrent(0, 0));
    ASSERT_TRUE(platform->makeCurrent(gl.dc, gl.context));
    EXPECT_EQ(getInterval(), 1);
    platform->makeCurrent(0, 0);
    platform->deleteContext(gl.context);
}

// The compositor's own answer, read here the way a program would.
int compositorMilliHz() {
    HMODULE dwm = LoadLibraryA("dwmapi.dll");
    using GetTiming = HRESULT(WINAPI*)(HWND, DWM_TIMING_INFO*);
    const auto get = reinterpret_cast<GetTiming>(
        reinterpret_cast<void (*)()>(dwm ? GetProcAddress(dwm, "DwmGetCompositionTimingInfo") : nullptr));
    // The structure's size must be filled in before the call, which refuses a structure of another
    // size. A null window asks for the timing of the whole desktop.
    DWM_TIMING_INFO info{};
    info.cbSize = sizeof info;
    // Returns 0 when the function is missing, the call fails or the rate has no denominator, which
    // also avoids a division by zero. The caller treats 0 as a failed precondition.
    if (!get || FAILED(get(nullptr, &info)) || info.rateRefresh.uiDenominator == 0) return 0;
    // The rate is a fraction: 60000/1001 gives 59940 thousandths of a hertz. The 1000ull makes the
    // multiplication 64 bits wide, as a large numerator times 1000 can exceed 32 bits.
    return static_cast<int>(1000ull * info.rateRefresh.uiNumerator / info.rateRefresh.uiDenominator);
}

// Frames handed over as soon as the last one is shown reach the screen one a
// refresh: ten of them take nine refreshes at least; each is told to reach it
// at a refresh after its swap, and no later than the one after the next.
TEST_F(Win32Test, TheTimingTellsTheRefreshAndShowsOneFrameARefresh) {
    const GlWindow gl = makeGlWindow(*platform, window(nullptr, 0, 64, 64));
    ASSERT_NE(gl.context, 0);
    DEVMODEA mode{};
    mode.dmSize = sizeof mode;
    ASSERT_TRUE(EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode));
    const int compositor = compositorMilliHz();
    ASSERT_GT(compositor, 0) << "Wine's compositor tells a refresh";
    platform::DisplayTiming timing = platform->displayTiming(gl.dc);
    EXPECT_EQ(timing.refreshMilliHz, compositor)
        << "the compositor's, before the display mode's " << mode.dmDisplayFrequency << " Hz";
    EXPECT_TRUE(timing.shown) << "nothing handed over yet";
    EXPECT_TRUE(timing.on);
    EXPECT_TRUE(timing.drawable);
    // The length of one refresh in microseconds: a rate of 60000 thousandths of a hertz gives
    // 1000000000 / 60000 = 16666.
    const std::int64_t refresh = 1000000000LL / compositor;

    constexpr int frames = 10;
    const std::int64_t first = platform::pacingClockMicros();
    std::int64_t shownAt = 0;
    for (int frame = 0; frame < frames; ++frame) {
        SCOPED_TRACE(frame);
        // Taken before the swap, so that it is a lower bound for the time the frame reaches the
        // screen. The upper bound below reads the clock again after displayTiming has answered, so
        // time spent in the calls cannot make it too tight.
        const std::int64_t swapped = platform::pacingClockMicros();
        ASSERT_TRUE(platform->swapBuffers(gl.dc));
        const std::int64_t reaches = platform->displayTiming(gl.dc).shownAtMicros;
        EXPECT_GE(reaches, swapped);
        EXPECT_LE(reaches, platform::pacingClockMicros() + 2 * refresh);
        // A frame drawn meanwhile and kept back hands nothing over.
        glClear(GL_COLOR_BUFFER_BIT);
        platform->keepFrameBack(gl.dc);
        // The next swap waits until this frame is shown, which is what limits the loop to one
        // frame a refresh. Each turn moves shownAt on, so it ends as the time the last frame was
        // seen to be shown.
        ASSERT_TRUE(eventually([&] { return platform->displayTiming(gl.dc).shown; })) << "never shown";
        shownAt = platform::pacingClockMicros();
    }
    // The eighth of a refresh allows for rounding and jitter in the clock. At 60 Hz the ten frames
    // must take at least 9 * 16666 - 2083 = 147911 microseconds; swaps that did not wait would
    // finish far sooner.
    EXPECT_GE(shownAt - first, (frames - 1) * refresh - refresh / 8);
    // Keeping a frame back when none is under way must not make the timing wait for a frame that
    // will never come.
    platform->keepFrameBack(gl.dc);
    EXPECT_TRUE(platform->displayTiming(gl.dc).shown);

    // No context current: nothing draws onto the surface, nor onto another one.
    const platform::DeviceContext bare = platform->getDC(window(nullptr, 0, 32, 32));
    EXPECT_FALSE(platform->displayTiming(bare).drawable);
    // The same device context that was drawable all through the loop stops being so once its
    // context is released, so the answer follows the current context and not the pixel format.
    ASSERT_TRUE(platform->makeCurrent(0, 0));
    EXPECT_FALSE(platform->displayTiming(gl.dc).drawable);
    platform->deleteContext(gl.context);
}

// GUID_CONSOLE_DISPLAY_STATE as the system sends it.
constexpr GUID consoleDisplayState = {0x6fe69556, 0x704a, 0x47a0, {0x8f, 0x24, 0xc2, 0x8d, 0x93, 0x6f, 0xda, 0x47}};
// A second power setting, used to show that notifications are told apart by their GUID and not by
// their value alone.
constexpr GUID acDcPowerSource = {0x5d3e9a59, 0xe9d5, 0x4b00, {0xa6, 0xbd, 0xff, 0x34, 0xff, 0x51, 0x65, 0x48}};

// Sends one setting notification and returns the window's answer. The message holds a pointer to a
// local variable, which is sound because SendMessage does not return before the receiver has
// handled it.
LRESULT sendPowerSetting(HWND window, const GUID& setting, DWORD value, DWORD length = sizeof(DWORD)) {
    struct {
        POWERBROADCAST_SETTING head;
        // POWERBROADCAST_SETTING ends in a data array of a single byte; this makes room for the
        // four bytes of the value copied there.
        BYTE rest[sizeof(DWORD)];
    } message{};
    message.head.PowerSetting = setting;
    // The stated length can differ from what is really copied. With 0 the value is still in
    // memory, so a receiver that ignored the length would read it and be found out.
    message.head.DataLength = length;
    std::memcpy(message.head.Data, &value, sizeof value);
    return SendMessageA(window, WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE, reinterpret_cast<LPARAM>(&message));
}

TEST_F(Win32Test, TheDisplayTurningOffAndOnReachesTheTimingAndNoOwner) {
    Recorder owner;
    const WindowHandle main = window(&owner, 0, 64, 64);
    // A hidden window counts as not on, so without this the steps that expect the display to be on
    // would fail whatever was sent.
    platform->showWindow(main, true);
    const platform::DeviceContext dc = platform->getDC(main);
    platform->processPendingEvents();
    owner.heard.clear();
    // The steps build on one another. A notification that tells nothing must leave the state of
    // the step before: another setting at 0 is tried once while off and once while on, and one
    // that is too short is tried while on. The unknown state 7 counts as on and therefore follows
    // an "off".
    const struct {
        const char* what;
        const GUID* setting;
        DWORD value, length;
        bool on;
    } steps[] = {
        {"off", &consoleDisplayState, 0, 4, false},
        {"on", &consoleDisplayState, 1, 4, true},
        {"off again", &consoleDisplayState, 0, 4, false},
        {"another setting at 0", &acDcPowerSource, 0, 4, false},
        {"dimmed: still showing", &consoleDisplayState, 2, 4, true},
        {"another setting at 0 while on", &acDcPowerSource, 0, 4, true},
        {"too short to tell", &consoleDisplayState, 0, 0, true},
        {"off once more", &consoleDisplayState, 0, 4, false},
        {"a state not known", &consoleDisplayState, 7, 4, true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        sendPowerSetting(hwnd(main), *step.setting, step.value, step.length);
        EXPECT_EQ(platform->displayTiming(dc).on, step.on);
    }
    EXPECT_EQ(sendPowerSetting(hwnd(main), consoleDisplayState, 1), TRUE) << "a handled notification says so";
    // Another kind of power message tells nothing of the display.
    sendPowerSetting(hwnd(main), consoleDisplayState, 0);
    // Sent while the display is off, so that wrongly taking the resume message for "on" would
    // show.
    SendMessageA(hwnd(main), WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0);
    EXPECT_FALSE(platform->displayTiming(dc).on);
    sendPowerSetting(hwnd(main), consoleDisplayState, 1);
    // Pumped before the check because an event meant for the owner would wait for the pump. None
    // of the notifications above may have left one behind.
    platform->processPendingEvents();
    EXPECT_TRUE(owner.heard.empty());
}

TEST_F(Win32Test, ASurfaceNobodyCanSeeIsNotOn) {
    const WindowHandle main = window(nullptr, 0, 64, 64);
    const WindowHandle surface = window(nullptr, main, 32, 32);
    const platform::DeviceContext mainDC = platform->getDC(main);
    const platform::DeviceContext surfaceDC = platform->getDC(surface);
    EXPECT_FALSE(platform->displayTiming(mainDC).on) << "made hidden";
    // The surface now has its own visible flag, yet its parent is still hidden. The answer has to
    // follow the whole chain of parents, and turns true for both once the main window is shown.
    platform->showWindow(surface, true);
    EXPECT_FALSE(platform->displayTiming(surfaceDC).on) << "shown in a hidden window";
    platform->showWindow(main, true);
    EXPECT_TRUE(platform->displayTiming(mainDC).on);
    EXPECT_TRUE(platform->displayTiming(surfaceDC).on);
    // A minimised window still counts as visible to Windows, so the visible flag alone cannot give
    // the answer expected here.
    ShowWindow(hwnd(main), SW_MINIMIZE);
    EXPECT_FALSE(platform->displayTiming(mainDC).on) << "minimised";
    EXPECT_FALSE(platform->displayTiming(surfaceDC).on) << "in a minimised window";
}

TEST_F(Win32Test, WithNothingToHandleTheWaitEndsAtItsTime) {
    Recorder owner;
    const WindowHandle w = window(&owner, 0, 64, 64);
    platform->processPendingEvents();
    owner.heard.clear();
    // Returning at once would take thousands of calls; a wait, one (or a few
    // where Wine has messages of its own to hand).
    const std::int64_t until = platform::pacingClockMicros() + 300000;
    int calls = 0;
    // The wait may end early for a message that concerns no owner, so it is called again until the
    // time is up. Counting the calls tells a real wait from a busy loop.
    while (platform::pacingClockMicros() < until) {
        platform->waitForEvents(until);
        ++calls;
    }
    EXPECT_LE(calls, 5);
    EXPECT_TRUE(owner.heard.empty());
    const std::int64_t before = platform::pacingClockMicros();
    // The time left is -1 ms here. Passed on as an unsigned Windows timeout, that would be
    // INFINITE and the wait would never end, so a past time needs handling of its own.
    platform->waitForEvents(before - 1000);
    EXPECT_LT(platform::pacingClockMicros() - before, 1000000) << "a time already past waits for nothing";
    EXPECT_TRUE(IsWindow(hwnd(w)));
}

TEST_F(Win32Test, TheWaitEndsAtTheFirstEventAndHandsItOver) {
    Recorder owner;
    const WindowHandle w = window(&owner, 0, 64, 64);
    const platform::DeviceContext dc = platform->getDC(w);
    platform->showWindow(w, true);
    // The order of the cases matters: the switch below picks what to do by index, and the display
    // turned off in the fourth case is turned on again in the fifth.
    const struct {
        const char* what;
        std::vector<std::string> heard;
        bool on;  // the display afterwards
    } cases[] = {
        {"a key posted before", {"press 97"}, true},
        {"a key posted from another thread", {"press 98"}, true},
        {"a tick of the timer", {"timer"}, true},
        {"the display turned off, sent from another thread", {}, false},
        {"the display turned on, sent from another thread", {}, true},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.what);
        // Clears away what the case before left in the queue, so that the wait is ended by this
        // case's event and not by an old one.
        platform->processPendingEvents();
        owner.heard.clear();
        std::thread other;
        switch (i) {
        case 0: PostMessageA(hwnd(w), WM_CHAR, 'a', 0); break;
        case 1:
            other = std::thread([&] {
                // The delay lets the wait begin first, so the event has to wake a thread that is
                // already waiting. The first case covers the opposite order, with the event queued
                // beforehand.
                Sleep(50);
                PostMessageA(hwnd(w), WM_CHAR, 'b', 0);
            });
            break;
        // The tick is due after 50 ms, while this thread is inside the wait, and no second thread
        // is needed.
        case 2: platform->startTimer(w, 50); break;
        default:
            other = std::thread([&, on = c.on] {
                Sleep(50);
                // A sent message never enters the queue as a posted one does, and the sending
                // thread stays blocked until this thread handles it. The wait must therefore wake
                // for sent messages too and take the new display state before it returns.
                sendPowerSetting(hwnd(w), consoleDisplayState, on ? 1 : 0);
            });
            break;
        }
        const std::int64_t before = platform::pacingClockMicros();
        // The end time is 30 s away while the check below allows 10 s, so a wait that slept
        // through its event cannot pass, and a slow machine still has ample room.
        platform->waitForEvents(before + 30000000);
        const std::int64_t waited = platform::pacingClockMicros() - before;
        if (other.joinable()) other.join();
        // Without this the timer would go on ticking every 50 ms and could end the waits of the
        // later cases, which expect to hear nothing.
        KillTimer(hwnd(w), 1);
        EXPECT_LT(waited, 10000000) << "waited for its time, not for the event";
        // No pump runs between the wait and this check, so the wait itself must have handed the
        // event to its owner.
        EXPECT_EQ(owner.heard, c.heard);
        EXPECT_EQ(platform->displayTiming(dc).on, c.on);
    }
}

// --- Dialogs ---

struct DialogRecorder : platform::DialogEvents {
    // Set by each test before it shows the dialog, since a click on "Command1" closes the dialog
    // through it.
    platform::Platform* platform = nullptr;
    WindowHandle loaded = 0;
    std::vector<std::string> clicks;
    void onLoad(WindowHandle dialog) override { loaded = dialog; }
    void onClick(const std::string& control) override {
        clicks.push_back(control);
        // This runs inside the handling of the button's own click, so closeDialog has to work
        // while the dialog is still busy with a message.
        if (control == "Command1") platform->closeDialog();
    }
};

// A dialog with each kind of control the tests look at. The numbers of a control are left, top,
// width and height in client pixels. The order counts as well: the text box comes first and so
// gets the focus, and Tab visits the buttons in the order given.
platform::DialogDesc aboutLikeDialog() {
    using Kind = platform::DialogControl::Kind;
    platform::DialogDesc d;
    d.caption = "Sparks dialog under test";
    d.width = 425;
    d.height = 229;
    d.iconXpm = sparks::shell::sparksIconXpm();
    d.controls = {
        {Kind::TextBox, "Text1", "first line\r\n\r\nVersion: 9.8.7\r\n", 6, 7, 409, 175},
        {Kind::Label, "Label2", "An author 2005", 10, 190, 77, 13},
        {Kind::LinkLabel, "Label1", "Home page", 10, 207, 69, 13},
        {Kind::Button, "CommandHelp", "Help", 232, 193, 88, 27},
        {Kind::Button, "Command1", "Close", 330, 194, 85, 26},
    };
    return d;
}

// Looks through the direct children and returns null when none matches. Class names are compared
// without regard to case, as Windows does, but the text must match exactly. Texts are read into
// 256 bytes, so a longer one would never be found.
HWND childWithText(HWND dialog, const char* windowClass, const char* text) {
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        char name[32] = {}, title[256] = {};
        GetClassNameA(c, name, sizeof name);
        GetWindowTextA(c, title, sizeof title);
        if (lstrcmpiA(name, windowClass) == 0 && std::string(title) == text) return c;
    }
    return nullptr;
}

RECT placeIn(HWND dialog, HWND control) {
    RECT r{};
    GetWindowRect(control, &r);
    // The rectangle is converted from screen to client coordinates as two points, its upper left
    // and lower right corners; the null window stands for the screen.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

TEST_F(Win32Test, ADialogIsBuiltFromItsDescription) {
    DialogRecorder events;
    events.platform = platform.get();
    const platform::DialogDesc desc = aboutLikeDialog();
    // The call returns while the dialog is still open, which is what lets the test examine it.
    // Waiting for its end is left to runUntilDialogsClosed.
    platform->showDialog(desc, &events);
    HWND dialog = FindWindowA(nullptr, desc.caption.c_str());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(events.loaded, handle(dialog)) << "Load hears the dialog's own handle";
    EXPECT_TRUE(IsWindowVisible(dialog));

    RECT client{};
    GetClientRect(dialog, &client);
    // The described size is that of the client area, so the frame and title bar have to be added
    // around it and not taken out of it.
    EXPECT_EQ(client.right, desc.width);
    EXPECT_EQ(client.bottom, desc.height);
    const LONG_PTR style = GetWindowLongPtrA(dialog, GWL_STYLE);
    EXPECT_EQ(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0) << "fixed, close box only";
    EXPECT_NE(style & WS_SYSMENU, 0);
    EXPECT_NE(SendMessageA(dialog, WM_GETICON, ICON_BIG, 0), 0);

    HWND text = childWithText(dialog, "Edit", "first line\r\n\r\nVersion: 9.8.7\r\n");
    ASSERT_NE(text, nullptr);
    const LONG_PTR textStyle = GetWindowLongPtrA(text, GWL_STYLE);
    // Comparing the masked style with the full set demands all three bits; a test for a non-zero
    // result would be content with one.
    EXPECT_EQ(textStyle & (ES_MULTILINE | ES_READONLY | WS_VSCROLL), ES_MULTILINE | ES_READONLY | WS_VSCROLL);
    const RECT textPlace = placeIn(dialog, text);
    EXPECT_EQ(textPlace.left, 6);
    EXPECT_EQ(textPlace.top, 7);
    EXPECT_EQ(textPlace.right - textPlace.left, 409);
    EXPECT_EQ(textPlace.bottom - textPlace.top, 175);

    HWND close = childWithText(dialog, "Button", "Close");
    ASSERT_NE(close, nullptr);
    const RECT closePlace = placeIn(dialog, close);
    EXPECT_EQ(closePlace.left, 330);
    EXPECT_EQ(closePlace.top, 194);
    EXPECT_EQ(closePlace.right - closePlace.left, 85);
    ASSERT_NE(childWithText(dialog, "Button", "Help"), nullptr);

    HWND author = childWithText(dialog, "Static", "An author 2005");
    ASSERT_NE(author, nullptr);
    const RECT authorPlace = placeIn(dialog, author);
    EXPECT_EQ(authorPlace.left, 10);
    EXPECT_EQ(authorPlace.top, 190);
    // The described width of 77 is not expected here, because a label takes its size from its text
    // and font, which vary from system to system.
    EXPECT_GT(authorPlace.right - authorPlace.left, 0) << "sized to its text";

    platform->closeDialog();
    // The dialog is already closed, so the run must notice this before it waits for a message;
    // otherwise it would hang here.
    platform->runUntilDialogsClosed();
    EXPECT_EQ(FindWindowA(nullptr, desc.caption.c_str()), nullptr);
}

TEST_F(Win32Test, TheLinkIsBlueAndBoldWithTheHandPointer) {
    DialogRecorder events;
    events.platform = platform.get();
    platform->showDialog(aboutLikeDialog(), &events);
    HWND dialog = hwnd(events.loaded);
    HWND link = childWithText(dialog, "Static", "Home page");
    ASSERT_NE(link, nullptr);
    // A static control reports clicks to its parent only with this style.
    EXPECT_NE(GetWindowLongPtrA(link, GWL_STYLE) & SS_NOTIFY, 0);

    // A memory device context stands in for the one the control would pass when it paints. The
    // dialog sets the text colour in it, and the test reads it back without anything being drawn.
    HDC dc = CreateCompatibleDC(nullptr);
    SendMessageA(dialog, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(link));
    EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 192));
    DeleteDC(dc);

    LOGFONTA font{};
    ASSERT_NE(GetObjectA(reinterpret_cast<HFONT>(SendMessageA(link, WM_GETFONT, 0, 0)), sizeof font, &font), 0);
    EXPECT_EQ(font.lfWeight, FW_BOLD);
    EXPECT_STREQ(font.lfFaceName, "MS Sans Serif");

    // A true answer tells Windows that the cursor has been set and stops the control from
    // replacing it with its own.
    EXPECT_TRUE(SendMessageA(dialog, WM_SETCURSOR, reinterpret_cast<WPARAM>(link), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)));
    // Handles can be compared directly because LoadCursor returns the same shared handle each time
    // for a system cursor.
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, MAKEINTRESOURCEA(32649)));
    platform->closeDialog();
}

TEST_F(Win32Test, ClicksReachTheEventsByControlNameAndCloseEndsTheRun) {
    DialogRecorder events;
    events.platform = platform.get();
    platform->showDialog(aboutLikeDialog(), &events);
    HWND dialog = hwnd(events.loaded);
    SendMessageA(childWithText(dialog, "Button", "Help"), BM_CLICK, 0, 0);
    HWND link = childWithText(dialog, "Static", "Home page");
    // Pressing and releasing on the link must count as one click, so "Label1" is expected once.
    // The same press on the plain label after it must leave no entry.
    SendMessageA(link, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    SendMessageA(link, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
    SendMessageA(childWithText(dialog, "Static", "An author 2005"), WM_LBUTTONDOWN, MK_LBUTTON, 0);
    EXPECT_EQ(events.clicks, (std::vector<std::string>{"CommandHelp", "Label1"}));

    // Close, clicked while the run waits for the dialog, ends the run.
    PostMessageA(childWithText(dialog, "Button", "Close"), BM_CLICK, 0, 0);
    platform->runUntilDialogsClosed();
    EXPECT_EQ(events.clicks.back(), "Command1");
    EXPECT_FALSE(IsWindow(dialog));
}

TEST_F(Win32Test, TheCloseBoxEndsTheRun) {
    DialogRecorder events;
    events.platform = platform.get();
    platform->showDialog(aboutLikeDialog(), &events);
    HWND dialog = hwnd(events.loaded);
    // The command Windows sends for the close box; its default handling turns it into WM_CLOSE.
    // The dialog must end without an onClick, so the Close button's handler is not involved.
    PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    platform->runUntilDialogsClosed();
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_TRUE(events.clicks.empty());
}

// The keyboard starts on the first control in tab order; Tab goes on through
// the buttons and round again; Escape closes the dialog as its close box does.
TEST_F(Win32Test, TheDialogIsUsableFromTheKeyboard) {
    DialogRecorder events;
    events.platform = platform.get();
    platform->showDialog(aboutLikeDialog(), &events);
    HWND dialog = hwnd(events.loaded);
    HWND text = GetWindow(dialog, GW_CHILD);  // the first control made: the text box
    HWND help = childWithText(dialog, "Button", "Help");
    HWND close = childWithText(dialog, "Button", "Close");
    ASSERT_TRUE(text && help && close);
    EXPECT_EQ(GetFocus(), text) << "focus on the first control when it opens";
    struct Step {
        WPARAM key;
        HWND focus;  // where the focus goes; null: the dialog is gone
    };
    // The two labels are missing because Tab skips them. The third Tab shows the way round from
    // the last button to the text box, and Escape is then pressed with a button focused.
    const Step steps[] = {{VK_TAB, help}, {VK_TAB, close}, {VK_TAB, text}, {VK_TAB, help}, {VK_ESCAPE, nullptr}};
    for (const Step& step : steps) {
        // As typed: queued to the focused control, taken by the dialog manager in the pump.
        PostMessageA(GetFocus(), WM_KEYDOWN, step.key, 0);
        // The two top bits of lParam mark a key that was down and is being released. Both messages
        // go to the same control, because the focus does not move until the pump handles the
        // first.
        PostMessageA(GetFocus(), WM_KEYUP, step.key, static_cast<LPARAM>(0xC0000000u));
        platform->processPendingEvents();
        // After Escape the dialog is gone and the focus is wherever Windows put it, so that step
        // is judged by the check after the loop.
        if (step.focus) {
            EXPECT_EQ(GetFocus(), step.focus) << "after key " << step.key;
        }
    }
    EXPECT_FALSE(IsWindow(dialog)) << "Escape closes it";
    EXPECT_TRUE(events.clicks.empty());
}

// A message sent from another thread or program is handled inside GetMessage,
// which does not return for it: the run must still see the dialog go.
TEST_F(Win32Test, ADialogClosedByASentMessageEndsTheRun) {
    // The three ways an outside program can end the dialog: closing it directly, pressing its
    // button, or sending the dialog the command that the button would send.
    struct Case {
        const char* name;
        UINT msg;
        bool toClose;  // sent to the Close button, else to the dialog
        bool command;  // WM_COMMAND for the Close button
    };
    const Case cases[] = {
        {"WM_CLOSE", WM_CLOSE, false, false},
        {"BM_CLICK on Close", BM_CLICK, true, false},
        {"WM_COMMAND for Close", WM_COMMAND, false, true},
    };
    for (const Case& c : cases) {
        DialogRecorder events;
        events.platform = platform.get();
        platform->showDialog(aboutLikeDialog(), &events);
        HWND dialog = hwnd(events.loaded);
        HWND close = childWithText(dialog, "Button", "Close");
        ASSERT_NE(close, nullptr) << c.name;
        const DWORD runner = GetCurrentThreadId();
        std::atomic<bool> returned{false};
        // Needs no atomic type, unlike returned: it is read after join(), when the thread that
        // writes it has ended.
        bool nudged = false;
        std::thread sender([&] {
            // WM_COMMAND carries the control's id in its low word and the notification in its high
            // word, with the control's handle in lParam. The other two messages take zeros.
            const WPARAM wParam = c.command ? MAKEWPARAM(GetDlgCtrlID(close), BN_CLICKED) : 0;
            const LPARAM lParam = c.command ? reinterpret_cast<LPARAM>(close) : 0;
            SendMessageA(c.toClose ? close : dialog, c.msg, wParam, lParam);
            // Wait (generously) for the run to see the dialog gone; past that,
            // wake it so that the test can report instead of hanging.
            for (int i = 0; i < 200 && !returned; ++i) Sleep(50);
            if (!returned) {
                nudged = true;
                // An empty message is enough to make GetMessage return, after which the run can
                // look again and end. It comes after 200 waits of 50 ms, ten seconds in all.
                PostThreadMessageA(runner, WM_NULL, 0, 0);
            }
        });
        platform->runUntilDialogsClosed();
        // Set before join(), so that the sender leaves its loop within about 50 ms instead of
        // waiting out its ten seconds and sending the nudge.
        returned = true;
        sender.join();
        EXPECT_FALSE(IsWindow(dialog)) << c.name;
        EXPECT_FALSE(nudged) << c.name << ": the run went on waiting after the dialog was gone";
    }
}

// --- The program file ---

std::string programFile() { return platform::programDirectory() + "\\..\\..\\Sparks.scr"; }

TEST(ProgramFile, CarriesItsVersion) {
    const std::string file = programFile();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(file.c_str(), &ignored);
    ASSERT_GT(size, 0u) << file;
    std::vector<char> data(size);
    ASSERT_TRUE(GetFileVersionInfoA(file.c_str(), 0, size, data.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The root query gives the binary version block. The pointer leads into data, so it is valid
    // as long as that buffer is.
    ASSERT_TRUE(VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    // A version has four parts of 16 bits, two in each half: 0.1 in the upper one makes 1, and
    // 148.0 in the lower one makes 148 * 65536 = 9699328. The text form checked below must tell
    // the same version.
    EXPECT_EQ(fixed->dwFileVersionMS, DWORD{(0u << 16) | 1u});
    EXPECT_EQ(fixed->dwFileVersionLS, DWORD{148u << 16});
    char* value = nullptr;
    ASSERT_TRUE(VerQueryValueA(data.data(), "\\StringFileInfo\\040904B0\\FileVersion", reinterpret_cast<void**>(&value),
                               &length));
    EXPECT_STREQ(value, "0.1.148");
    ASSERT_TRUE(VerQueryValueA(data.data(), "\\StringFileInfo\\040904B0\\FileDescription",
                               reinterpret_cast<void**>(&value), &length));
    EXPECT_STREQ(value, "Sparks");
}

// One icon at every size Windows shows it from 100 to 200 % scale, each in
// 32-bit colour, the largest as PNG; its 32-pixel image is the dialogs'
// picture itself.
TEST(ProgramFile, ItsIconHoldsEverySizeAndThe32PixelImageIsTheDialogsPicture) {
    // Opened as a data file, the program is mapped for its resources and none of its code runs.
    HMODULE scr = LoadLibraryExA(programFile().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(scr, nullptr) << programFile();
    HRSRC group = FindResourceA(scr, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(14));  // RT_GROUP_ICON
    ASSERT_NE(group, nullptr);
    const auto* dir = static_cast<const BYTE*>(LockResource(LoadResource(scr, group)));
    ASSERT_NE(dir, nullptr);
    // A 16-pixel icon at 100, 125, 150 and 200 % needs 16, 20, 24 and 32 pixels, and a 32-pixel
    // one needs 32, 40, 48 and 64. The images must be stored in this order, since entries are
    // compared by position.
    const std::vector<int> wanted = {16, 20, 24, 32, 40, 48, 64, 256};
    ASSERT_EQ(dir[4] | dir[5] << 8, static_cast<int>(wanted.size())) << "images in the icon";
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        // The directory starts with 6 bytes, of which the last two are the count, and each entry
        // takes 14: the third image's entry begins at byte 6 + 14 * 2 = 34.
        const BYTE* entry = dir + 6 + 14 * i;  // GRPICONDIRENTRY
        const int size = wanted[i];
        SCOPED_TRACE(size);
        EXPECT_EQ(entry[0], size % 256);  // width, 0 for 256
        EXPECT_EQ(entry[1], size % 256);  // height
        EXPECT_EQ(entry[2], 0);           // no palette
        EXPECT_EQ(entry[6] | entry[7] << 8, 32) << "bits a pixel";
        // The last two bytes of an entry, low byte first, name the separate resource that holds
        // the image's pixels.
        const WORD id = static_cast<WORD>(entry[12] | entry[13] << 8);
        HRSRC image = FindResourceA(scr, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(3));  // RT_ICON
        ASSERT_NE(image, nullptr);
        const auto* data = static_cast<const BYTE*>(LockResource(LoadResource(scr, image)));
        ASSERT_NE(data, nullptr);
        if (size == 256) {
            EXPECT_EQ(std::memcmp(data, "\x89PNG\r\n\x1a\n", 8), 0) << "the 256-pixel image is not PNG";
        } else {
            BITMAPINFOHEADER header{};
            std::memcpy(&header, data, sizeof header);
            EXPECT_EQ(header.biWidth, size);
            // An icon's bitmap header counts the colour rows and the mask rows together, so the
            // 32-pixel image states a height of 64.
            EXPECT_EQ(header.biHeight, 2 * size);  // colour and mask
            EXPECT_EQ(header.biBitCount, 32);
        }
    }

    // Loaded at exactly 32 by 32 so that Windows picks the stored image of that size and scales
    // nothing; scaled pixels could not be compared one by one.
    HICON icon = static_cast<HICON>(LoadImageA(scr, MAKEINTRESOURCEA(1), IMAGE_ICON, 32, 32, 0));
    ASSERT_NE(icon, nullptr);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAPINFO bits{};
    bits.bmiHeader.biSize = sizeof bits.bmiHeader;
    bits.bmiHeader.biWidth = 32;
    // A negative height asks for the top row first, the order in which the decoded picture's
    // pixels are compared. With 32 the image would come upside down.
    bits.bmiHeader.biHeight = -32;  // top-down
    bits.bmiHeader.biPlanes = 1;
    bits.bmiHeader.biBitCount = 32;
    bits.bmiHeader.biCompression = BI_RGB;
    std::vector<std::uint32_t> colour(32 * 32), mask(32 * 32);
    HDC dc = GetDC(nullptr);
    ASSERT_EQ(GetDIBits(dc, info.hbmColor, 0, 32, colour.data(), &bits, DIB_RGB_COLORS), 32);
    // The one-bit mask is converted to 32 bits a pixel as well: a set bit, meaning transparent,
    // arrives as white and a clear one as black. Both images can then be walked with one index.
    ASSERT_EQ(GetDIBits(dc, info.hbmMask, 0, 32, mask.data(), &bits, DIB_RGB_COLORS), 32);
    ReleaseDC(nullptr, dc);

    const platform::win32::XpmImage picture = platform::win32::decodeXpm(sparks::shell::sparksIconXpm());
    ASSERT_EQ(picture.width, 32);
    ASSERT_EQ(picture.height, 32);
    int differences = 0;
    for (std::size_t i = 0; i < colour.size(); ++i) {
        const std::uint32_t want = picture.argb[i];
        const bool transparent = (want >> 24) == 0;
        const bool maskSet = (mask[i] & 0xFFFFFF) != 0;
        // Transparency must agree for each pixel, but the colour under a transparent one does not
        // matter. The upper byte is masked off, so an opaque 0xFFFF8000 in the picture is compared
        // as 0xFF8000.
        if (transparent != maskSet || (!transparent && (colour[i] & 0xFFFFFF) != (want & 0xFFFFFF))) ++differences;
    }
    EXPECT_EQ(differences, 0) << "pixels that differ from the dialogs' icon";
    // GetIconInfo hands out copies of both bitmaps, which belong to the caller and are not freed
    // by DestroyIcon.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(icon);
    FreeLibrary(scr);
}

TEST(XpmImage, DecodesPicturesAndRefusesBrokenOnes) {
    // The header reads width 2, height 1, two colours, one character a key. The row "x." then
    // gives an opaque orange pixel, 0xFFFF8000, and for None a pixel of 0, whose alpha of 0 marks
    // it transparent.
    const platform::win32::XpmImage two = platform::win32::decodeXpm({"2 1 2 1", ". c None", "x c #FF8000", "x."});
    ASSERT_EQ(two.argb.size(), 2u);
    EXPECT_EQ(two.argb[0], 0xFFFF8000u);
    EXPECT_EQ(two.argb[1], 0u);
    // In the short colour form each digit is doubled, so #0F0 becomes 00FF00 with full alpha in
    // front.
    EXPECT_EQ(platform::win32::decodeXpm({"1 1 1 1", "x c #0F0", "x"}).argb.at(0), 0xFF00FF00u);
    const std::vector<std::vector<std::string>> broken = {
        {},
        {"2 1 1 1", "x c #FF8000", "x"},  // short row
        {"1 1 1 1", "x c #FF8000", "y"},  // unknown key
        {"1 1 1 1", "x c red", "x"},      // named colour
        {"1 2 1 1", "x c #FF8000", "x"},  // missing row
        {"nonsense"},
    };
    // A broken picture is refused as a whole with an empty image, not with an exception or a
    // partly filled one. The number printed on failure is the count of rows in the broken case.
    for (const auto& rows : broken) EXPECT_TRUE(platform::win32::decodeXpm(rows).empty()) << rows.size();
}

}  // namespace
