#pragma once
// The Platform on Xlib + GLX. Windows are X windows, device contexts are the
// same ids, GL contexts are small ids into a table. No X11 or GLX type appears
// here: the connection state lives in X11State, private to this folder.
#include <memory>
#include <string>

#include "platform/Platform.h"
#include "platform/StartRequest.h"
#include "platform/posix/PosixPlatform.h"

namespace platform::x11 {

struct X11State;

class X11Platform final : public posix::PosixPlatform {
public:
    ~X11Platform() override;
    X11Platform(const X11Platform&) = delete;
    X11Platform& operator=(const X11Platform&) = delete;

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
    bool isDesktopWindow(WindowHandle w) override;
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

private:
    X11Platform(std::unique_ptr<X11State> state, bool statusEcho);
    friend std::unique_ptr<Platform> openX11Platform(std::string& error, bool statusEcho);

    void releaseConnection() override;
    WindowEvents* mainWindowEvents() override;

    std::unique_ptr<X11State> s_;
};

// Connects to $DISPLAY. nullptr, with a one-line reason in `error`, when
// there is no display to talk to. statusEcho: every new title of a top-level
// window also on stderr (the --status switch).
std::unique_ptr<Platform> openX11Platform(std::string& error, bool statusEcho = false);

// The window-system table's way in (platform/WindowSystems.h): the display
// opened for this start, with its status echo, and GLUT told the program's name.
std::unique_ptr<Platform> connect(const StartRequest& start, std::string& error);

// Makes X protocol errors non-fatal (they are recorded and ignored) and turns a
// lost connection into a one-line message and exit status 1. openX11Platform
// calls it; call it again after any library (glutInit) that installs its own.
void installErrorHandlers();

// The program's name to give GLUT.
void setProgramName(const char* name);
// Starts GLUT on a helper thread, once per process, where the display has
// GLX; call it only once this process has loaded its GL driver, so that the
// driver is not being loaded by two threads at once. The first clock reading,
// and finishFrameClockStart (closing the connection at the end), wait for it
// to finish or fail. Where it failed, either says so and ends the program
// with status 1 there and then: GLUT's helper stays stopped inside GLUT.
void startFrameClockEarly();
void finishFrameClockStart();
// On GLUT's helper thread (a lost connection of GLUT's own), marks the start
// failed and never returns; on the main thread, returns at once.
void parkIfHelperThread();

}  // namespace platform::x11
