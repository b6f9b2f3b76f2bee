#pragma once
// Private to platform/win32: the state the Win32*.cpp files share. It pulls in
// <windows.h>, so no header outside this folder may include it.
//
// The platform's own headers come before <windows.h>: they declare constants
// (WM_CLOSE, PFD_DOUBLEBUFFER...) whose names <windows.h> takes as macros.
// Code here means the Windows ones.
#include "platform/Platform.h"
#include "platform/win32/Win32DialogHost.h"

#include <windows.h>

#include <cstdint>
#include <deque>
#include <map>

namespace platform::win32 {

// Windows keeps the significant bits of USER and GDI handles within 32, sign
// extended on 64-bit, so that 32- and 64-bit programs can share them.
inline HWND toHwnd(WindowHandle w) { return reinterpret_cast<HWND>(static_cast<std::intptr_t>(w)); }
inline WindowHandle toHandle(HWND h) { return static_cast<WindowHandle>(reinterpret_cast<std::intptr_t>(h)); }

constexpr const char* windowClassName = "SparksWindow";
constexpr UINT_PTR timerId = 1;

struct WindowRecord {
    WindowEvents* events = nullptr;
    int width = 0, height = 0;  // client size last reported through onResize
    HCURSOR pointer = nullptr;  // from setPointerStyle; nullptr = the class's arrow
};

// A window event waiting for processPendingEvents, which alone delivers them.
struct PendingEvent {
    enum class Kind { Resize, KeyPress, KeyDown, KeyUp, MouseMove, MouseUp, Timer, Close };
    HWND window = nullptr;
    Kind kind = Kind::Resize;
    int value = 0;
};

struct DeviceContextRecord {
    HDC dc = nullptr;
    HWND window = nullptr;
};

// What the layer knows of the display, for displayTiming (Win32Display.cpp).
struct DisplayState {
    int refreshMilliHz = -1;         // -1 until first read; 0 where the display tells none
    std::int64_t shownAtMicros = 0;  // when the last frame handed over reaches the screen
    bool on = true;                  // GUID_CONSOLE_DISPLAY_STATE: off, or on or dimmed
    HWND notified = nullptr;         // the window the display's power notifications go to
    HANDLE notification = nullptr;   // its registration
};

struct Win32State {
    HINSTANCE instance = nullptr;
    std::map<HWND, WindowRecord> windows;  // windows made by createWindow
    std::deque<PendingEvent> pending;
    std::map<DeviceContext, DeviceContextRecord> deviceContexts;
    std::map<GLContextHandle, HGLRC> glContexts;
    GLContextHandle nextGlContext = 1;
    HDC currentDC = nullptr;  // where a context of ours is current
    DisplayState display;
    Win32DialogHost dialogs;
};

// The state the window procedure serves: Windows calls it with no context of ours.
Win32State* activeState();
void setActiveState(Win32State* state);

// Win32Events.cpp
LRESULT CALLBACK windowProcedure(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);

// Win32Gl.cpp: a destroyed window's device context is forgotten.
void forgetDeviceContextsOf(Win32State& s, HWND window);

// Win32Clock.cpp: a count or span of the performance counter in microseconds.
std::int64_t microsOfPerformanceCount(std::int64_t count);

// Win32Display.cpp: the display's refresh, whether the last frame has been
// shown, and whether the display is on.
void noteFrameHandedOver(Win32State& s);
int refreshMilliHz(Win32State& s);
void forgetRefresh(Win32State& s);  // the display mode changed
bool lastFrameShown(Win32State& s);
// The display's power notifications go to the window; one window at a time.
void startDisplayNotifications(Win32State& s, HWND window);
void stopDisplayNotifications(Win32State& s);
// A WM_POWERBROADCAST; true when it told the display's state.
bool displayPowerChanged(Win32State& s, WPARAM wParam, LPARAM lParam);

}  // namespace platform::win32
