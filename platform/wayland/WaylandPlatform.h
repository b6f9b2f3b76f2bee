#pragma once
// The Platform on a Wayland compositor: one surface per output, drawn with
// EGL. No Wayland or EGL type appears here: the connection state lives in
// WaylandState, private to this folder.
#include <memory>
#include <string>

#include "platform/Platform.h"
#include "platform/StartRequest.h"
#include "platform/posix/PosixPlatform.h"

namespace platform::wayland {

struct WaylandState;

class WaylandPlatform final : public posix::PosixPlatform {
public:
    ~WaylandPlatform() override;
    WaylandPlatform(const WaylandPlatform&) = delete;
    WaylandPlatform& operator=(const WaylandPlatform&) = delete;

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
    WaylandPlatform(std::unique_ptr<WaylandState> state, bool statusEcho);
    friend std::unique_ptr<Platform> connect(const StartRequest& start, std::string& error);

    void releaseConnection() override;
    WindowEvents* mainWindowEvents() override;

    std::unique_ptr<WaylandState> s_;
};

// The window-system table's way in (platform/WindowSystems.h): connects to
// the compositor named by WAYLAND_DISPLAY (or WAYLAND_SOCKET) and learns its
// outputs, seats and shells. nullptr, with a one-line reason in `error`, when
// no compositor answers. The start's status echo matters here most, since a
// layer surface shows no title.
std::unique_ptr<Platform> connect(const StartRequest& start, std::string& error);

}  // namespace platform::wayland
