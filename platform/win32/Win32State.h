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

struct Win32State {
    HINSTANCE instance = nullptr;
    std::map<HWND, WindowRecord> windows;  // windows made by createWindow
    std::deque<PendingEvent> pending;
    std::map<DeviceContext, DeviceContextRecord> deviceContexts;
    std::map<GLContextHandle, HGLRC> glContexts;
    GLContextHandle nextGlContext = 1;
    Win32DialogHost dialogs;
};

// The state the window procedure serves: Windows calls it with no context of ours.
Win32State* activeState();
void setActiveState(Win32State* state);

// Win32Events.cpp
LRESULT CALLBACK windowProcedure(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);

// Win32Gl.cpp: a destroyed window's device context is forgotten.
void forgetDeviceContextsOf(Win32State& s, HWND window);

}  // namespace platform::win32
