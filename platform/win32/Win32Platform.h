#pragma once
// The Platform on Win32: a thin pass-through to user32, GDI, WGL, shell32,
// mpr and winmm. Window handles and device contexts are the HWNDs and HDCs
// themselves (Windows keeps their significant bits within 32); GL contexts
// are small ids into a table. No Win32 type appears here: the state lives in
// Win32State.
#include <memory>
#include <string>

#include "platform/Platform.h"

namespace platform::win32 {

struct Win32State;

class Win32Platform final : public Platform {
public:
    ~Win32Platform() override;
    Win32Platform(const Win32Platform&) = delete;
    Win32Platform& operator=(const Win32Platform&) = delete;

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
    explicit Win32Platform(std::unique_ptr<Win32State> state);
    friend std::unique_ptr<Platform> openWin32Platform(std::string& error);

    std::unique_ptr<Win32State> s_;
};

// Registers the window classes. nullptr, with a one-line reason in `error`,
// when Windows refuses them.
std::unique_ptr<Platform> openWin32Platform(std::string& error);

// The program's arguments as the host passed them: the command line with the
// program's own path (quoted or not) and the blanks after it taken away.
std::string argumentsAfterProgram(const char* commandLine);

}  // namespace platform::win32
