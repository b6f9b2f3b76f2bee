#pragma once
// A recording stand-in for the window system, for unit tests. Every call is
// appended to `calls` as text ("setTitle(1,abc)"); answers come from the
// public fields; requestEnd is recorded ("requestEnd(0)"), and endProgram
// throws ProgramEnded so a test can catch the end.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace platform::fake {

struct ProgramEnded {
    int status;
};

class FakePlatform : public Platform {
public:
    struct Window {
        WindowEvents* events = nullptr;
        WindowHandle parent = 0;
        int left = 0, top = 0, width = 0, height = 0;
        bool visible = false, borderless = false, topmost = false, minimised = false, alive = true;
        std::string title;
        WndProc proc = nullptr;
        int timerMs = 0;
    };

    std::vector<std::string> calls;
    std::map<WindowHandle, Window> windows;          // ours, and foreign ones a test adds
    std::function<void()> onProcessEvents;           // runs inside each processPendingEvents
    std::function<void(std::int64_t)> onWait;        // runs inside each waitForEvents, with its deadline; without
                                                     // it, the fake pacing clock moves on to the deadline
    std::function<void(bool handedOver)> onPresent;  // runs inside swapBuffers (true) and keepFrameBack (false)
    DisplayTiming display;                           // answer of displayTiming
    Rect screen{0, 0, 1600, 900};
    float twipsX = 15, twipsY = 15;
    WindowHandle foundWindow = 0;  // answer of findWindow
    int pixelFormat = 7;           // answer of choosePixelFormat
    int cursorCount = 0;
    GLContextHandle currentContext = 0;
    std::int32_t passwordResult = 0;
    const DialogDesc* dialog = nullptr;  // the dialog shown, while open
    DialogEvents* dialogEvents = nullptr;

    // Helpers for tests.
    WindowHandle addForeignWindow(int width, int height);
    bool called(const std::string& prefix) const;  // any call starting with prefix
    int indexOf(const std::string& prefix) const;  // first such call, -1 when none
    // Calls of the window system's swap or frame after the end was requested:
    // what was drawn (or would have been shown) then.
    int framesAfterTheEndRequest() const;
    // Forgets the end asked for, for a test that runs another form on the
    // same platform.
    void startAnotherRun() { forgetEndRequest(); }

    WindowHandle createWindow(WindowEvents* events, WindowHandle parent, int width, int height) override;
    void showWindow(WindowHandle w, bool visible) override;
    void moveWindow(WindowHandle w, int left, int top, int width, int height) override;
    void setTitle(WindowHandle w, const std::string& title) override;
    void setBorderless(WindowHandle w) override;
    void setPointerStyle(WindowHandle w, int style) override;
    void setWindowStateNormal(WindowHandle w) override;
    bool isMinimised(WindowHandle w) override;
    Size clientSize(WindowHandle w) override;
    void startTimer(WindowHandle w, int intervalMs) override;
    void processPendingEvents() override;
    void waitForEvents(std::int64_t untilMicros) override;
    void requestEnd(int status) override;
    [[noreturn]] void endProgram(int status) override;
    Rect screenRectPixels() override;
    float twipsPerPixelX() override;
    float twipsPerPixelY() override;
    WindowHandle findWindow(const std::string& title) override;
    bool getClientRect(WindowHandle w, Rect& rect) override;
    WindowHandle setParent(WindowHandle child, WindowHandle newParent) override;
    WndProc setWindowProc(WindowHandle w, WndProc proc) override;
    std::int32_t callWindowProc(WndProc proc, WindowHandle w, std::uint32_t msg, std::int32_t wParam,
                                std::int32_t lParam) override;
    bool isWindow(WindowHandle w) override;
    bool setTopmost(WindowHandle w) override;
    int showCursor(bool show) override;
    DeviceContext getDC(WindowHandle w) override;
    int choosePixelFormat(DeviceContext dc, const PixelFormatDescriptor& pfd) override;
    bool setPixelFormat(DeviceContext dc, int format, const PixelFormatDescriptor& pfd) override;
    GLContextHandle createContext(DeviceContext dc) override;
    bool makeCurrent(DeviceContext dc, GLContextHandle context) override;
    bool deleteContext(GLContextHandle context) override;
    bool swapBuffers(DeviceContext dc) override;
    void keepFrameBack(DeviceContext dc) override;
    DisplayTiming displayTiming(DeviceContext dc) override;
    std::int32_t changePassword(const std::string& provider, WindowHandle owner, std::int32_t reserved1,
                                std::int32_t reserved2) override;
    void shellExecute(const std::string& address) override;
    void showDialog(const DialogDesc& dialog, DialogEvents* events) override;
    void closeDialog() override;
    void runUntilDialogsClosed() override;

private:
    void log(std::string text);
    Window* find(WindowHandle w);
    WindowHandle nextHandle_ = 1001;
    GLContextHandle nextContext_ = 1;
    DialogDesc dialogCopy_;
};

}  // namespace platform::fake
