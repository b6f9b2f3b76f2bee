#pragma once
// The window-system services the saver uses, in the vocabulary of the classic
// Windows screen-saver API (window handles, device contexts, pixel formats,
// window procedures). platform/x11 implements it on Xlib + GLX,
// platform/wayland on a Wayland compositor with EGL (both on the shared part
// in platform/posix), platform/win32 on user32, GDI and WGL; tests/support/fake
// records calls for unit tests. Which one a run uses is chosen from the table
// in WindowSystems.h. Nothing above this folder sees an X11, Wayland or Win32
// type.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/Types.h"

namespace platform {

// What a window's owner hears. Delivered only from processPendingEvents() and
// waitForEvents(), and no more once the end of the run was requested.
class WindowEvents {
public:
    virtual ~WindowEvents() = default;
    virtual void onResize() {}
    virtual void onKeyPress(int /*character*/) {}  // a key that produced a character
    virtual void onKeyDown(int /*keyCode*/) {}
    virtual void onKeyUp(int /*keyCode*/) {}
    virtual void onMouseMove() {}
    virtual void onMouseUp() {}  // any button released
    virtual void onTimer() {}
    virtual void onClose() {}  // the window system closes the window
};

class Platform {
public:
    virtual ~Platform() = default;

    // Windows: created hidden, GL-capable, sizes in pixels. parent 0 = top level.
    virtual WindowHandle createWindow(WindowEvents* events, WindowHandle parent, int width, int height) = 0;
    virtual void showWindow(WindowHandle w, bool visible) = 0;
    virtual void moveWindow(WindowHandle w, int left, int top, int width, int height) = 0;
    virtual void setTitle(WindowHandle w, const std::string& title) = 0;
    virtual void setBorderless(WindowHandle w) = 0;
    virtual void setPointerStyle(WindowHandle w, int style) = 0;
    virtual void setWindowStateNormal(WindowHandle w) = 0;
    virtual bool isMinimised(WindowHandle w) = 0;
    virtual Size clientSize(WindowHandle w) = 0;
    virtual void startTimer(WindowHandle w, int intervalMs) = 0;  // ticks arrive as onTimer
    virtual void processPendingEvents() = 0;
    // Handles what is pending, then waits for the display or for input until
    // `untilMicros` on the pacing clock (platform/Clock.h) at the latest;
    // returns once something came and was handled, or at that time. Timers
    // and stop signals are served while it waits.
    virtual void waitForEvents(std::int64_t untilMicros) = 0;

    // The end of a run. A handler, a stop signal, a host's close or a lost
    // display asks for it with the status the program is to end with (the
    // first request's stands); from then on the pumps deliver nothing and
    // return at once, nested ones too, so the frame loop and set-up return to
    // their caller, which unloads the form and calls endProgram, once.
    virtual void requestEnd(int status) {
        if (!endStatus_) endStatus_ = status;
    }
    bool endRequested() const { return endStatus_.has_value(); }
    int endStatus() const { return endStatus_.value_or(0); }
    // Releases the window system and ends the process with `status`. Called
    // only by the start-up code, never from inside a pump.
    [[noreturn]] virtual void endProgram(int status) = 0;

    // Screen measures.
    // The whole desktop in pixels, every monitor included; left and top are
    // negative where a monitor lies left of or above the primary one.
    virtual Rect screenRectPixels() = 0;
    virtual float twipsPerPixelX() = 0;
    virtual float twipsPerPixelY() = 0;

    // user32-style services.
    virtual WindowHandle findWindow(const std::string& title) = 0;  // 0 when none
    virtual bool getClientRect(WindowHandle w, Rect& rect) = 0;
    virtual WindowHandle setParent(WindowHandle child, WindowHandle newParent) = 0;
    virtual WndProc setWindowProc(WindowHandle w, WndProc proc) = 0;  // returns the previous one
    virtual std::int32_t callWindowProc(WndProc proc, WindowHandle w, std::uint32_t msg, std::int32_t wParam,
                                        std::int32_t lParam) = 0;
    virtual bool isWindow(WindowHandle w) = 0;
    // Whether w is the desktop itself (X's root window): a window that exists
    // but is no other program's, so it can hold no preview.
    virtual bool isDesktopWindow(WindowHandle) { return false; }
    virtual bool setTopmost(WindowHandle w) = 0;
    virtual int showCursor(bool show) = 0;  // returns the new display count

    // GDI / WGL-style GL context services.
    virtual DeviceContext getDC(WindowHandle w) = 0;
    virtual int choosePixelFormat(DeviceContext dc, const PixelFormatDescriptor& pfd) = 0;  // 0: none fits
    virtual bool setPixelFormat(DeviceContext dc, int format, const PixelFormatDescriptor& pfd) = 0;
    virtual GLContextHandle createContext(DeviceContext dc) = 0;
    virtual bool makeCurrent(DeviceContext dc, GLContextHandle context) = 0;
    virtual bool deleteContext(GLContextHandle context) = 0;
    virtual bool swapBuffers(DeviceContext dc) = 0;
    // A frame drawn in full that is not to be handed to the display (it has
    // not shown the last one yet): finished, so that its cost is real, and
    // dropped.
    virtual void keepFrameBack(DeviceContext dc) = 0;
    virtual DisplayTiming displayTiming(DeviceContext dc) = 0;

    // Host services.
    virtual std::int32_t changePassword(const std::string& provider, WindowHandle owner, std::int32_t reserved1,
                                        std::int32_t reserved2) = 0;
    virtual void shellExecute(const std::string& address) = 0;
    virtual void showDialog(const DialogDesc& dialog, DialogEvents* events) = 0;  // modeless
    virtual void closeDialog() = 0;
    virtual void runUntilDialogsClosed() = 0;

protected:
    // For a stand-in that serves one run after another (tests).
    void forgetEndRequest() { endStatus_.reset(); }

private:
    std::optional<int> endStatus_;
};

}  // namespace platform
