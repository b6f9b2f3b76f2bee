// Window creation, geometry, titles, styles, pointers and the user32 queries.
#include <algorithm>
#include <iterator>

#include "platform/win32/Win32Platform.h"
#include "platform/win32/Win32State.h"

namespace platform::win32 {
namespace {

// The system pointers for the standard pointer styles, indexed by style; 0 = the default.
const char* const stylePointers[] = {
    nullptr,                  // 0 default
    MAKEINTRESOURCEA(32512),  // 1 arrow (IDC_ARROW)
    MAKEINTRESOURCEA(32515),  // 2 cross (IDC_CROSS)
    MAKEINTRESOURCEA(32513),  // 3 I-beam (IDC_IBEAM)
    MAKEINTRESOURCEA(32512),  // 4 icon: no longer a system pointer, the arrow stands in
    MAKEINTRESOURCEA(32646),  // 5 size (IDC_SIZEALL)
    MAKEINTRESOURCEA(32643),  // 6 size NE-SW (IDC_SIZENESW)
    MAKEINTRESOURCEA(32645),  // 7 size N-S (IDC_SIZENS)
    MAKEINTRESOURCEA(32642),  // 8 size NW-SE (IDC_SIZENWSE)
    MAKEINTRESOURCEA(32644),  // 9 size W-E (IDC_SIZEWE)
    MAKEINTRESOURCEA(32516),  // 10 up arrow (IDC_UPARROW)
    MAKEINTRESOURCEA(32514),  // 11 hourglass (IDC_WAIT)
    MAKEINTRESOURCEA(32648),  // 12 no drop (IDC_NO)
    MAKEINTRESOURCEA(32650),  // 13 arrow and hourglass (IDC_APPSTARTING)
    MAKEINTRESOURCEA(32651),  // 14 arrow and question mark (IDC_HELP)
    MAKEINTRESOURCEA(32646),  // 15 size all (IDC_SIZEALL)
};

WindowRecord* recordOf(Win32State& s, WindowHandle w) {
    auto it = s.windows.find(toHwnd(w));
    return it == s.windows.end() ? nullptr : &it->second;
}

}  // namespace

WindowHandle Win32Platform::createWindow(WindowEvents* events, WindowHandle parent, int width, int height) {
    HWND parentWindow = parent ? toHwnd(parent) : nullptr;
    if (parent && !IsWindow(parentWindow)) return 0;
    // Top level: no border and no taskbar button; a child: a plain surface.
    const DWORD style = (parent ? WS_CHILD : WS_POPUP) | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    const DWORD exStyle = parent ? 0 : WS_EX_TOOLWINDOW;
    const int x = parent ? 0 : CW_USEDEFAULT;  // top level: where the system places it
    HWND window = CreateWindowExA(exStyle, windowClassName, "", style, x, 0, std::max(width, 0), std::max(height, 0),
                                  parentWindow, nullptr, s_->instance, nullptr);
    if (!window) return 0;
    WindowRecord r;
    r.events = events;
    RECT client{};
    if (GetClientRect(window, &client)) {
        r.width = client.right - client.left;
        r.height = client.bottom - client.top;
    }
    s_->windows[window] = r;
    // The main window, the first at the top level, hears when the display turns off and on.
    if (!parent) startDisplayNotifications(*s_, window);
    return toHandle(window);
}

void Win32Platform::showWindow(WindowHandle w, bool visible) {
    HWND window = toHwnd(w);
    if (!w || !IsWindow(window)) return;
    // A child (the preview surface) is shown without taking the activation
    // from whoever owns the window it sits in.
    const bool child = (GetWindowLongPtrA(window, GWL_STYLE) & WS_CHILD) != 0;
    ShowWindow(window, !visible ? SW_HIDE : child ? SW_SHOWNA : SW_SHOW);
}

void Win32Platform::moveWindow(WindowHandle w, int left, int top, int width, int height) {
    if (!w) return;
    SetWindowPos(toHwnd(w), nullptr, left, top, std::max(width, 0), std::max(height, 0), SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32Platform::setTitle(WindowHandle w, const std::string& title) {
    if (w) SetWindowTextA(toHwnd(w), title.c_str());
}

void Win32Platform::setBorderless(WindowHandle w) {
    HWND window = toHwnd(w);
    if (!w || !IsWindow(window)) return;
    const LONG_PTR style = GetWindowLongPtrA(window, GWL_STYLE);
    const LONG_PTR exStyle = GetWindowLongPtrA(window, GWL_EXSTYLE);
    LONG_PTR newStyle = style & ~static_cast<LONG_PTR>(WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX |
                                                       WS_MAXIMIZEBOX | WS_BORDER | WS_DLGFRAME);
    if (!(style & WS_CHILD)) newStyle |= WS_POPUP;
    const LONG_PTR newExStyle =
        exStyle & ~static_cast<LONG_PTR>(WS_EX_DLGMODALFRAME | WS_EX_CLIENTEDGE | WS_EX_STATICEDGE | WS_EX_WINDOWEDGE);
    if (newStyle == style && newExStyle == exStyle) return;
    SetWindowLongPtrA(window, GWL_STYLE, newStyle);
    SetWindowLongPtrA(window, GWL_EXSTYLE, newExStyle);
    SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32Platform::setPointerStyle(WindowHandle w, int style) {
    WindowRecord* r = recordOf(*s_, w);
    if (!r || style == customPointer) return;
    const bool known = style >= 0 && style < static_cast<int>(std::size(stylePointers));
    const char* shape = known ? stylePointers[style] : nullptr;
    r->pointer = shape ? LoadCursorA(nullptr, shape) : nullptr;
}

void Win32Platform::setWindowStateNormal(WindowHandle w) {
    HWND window = toHwnd(w);
    if (!w || !IsWindow(window)) return;
    // A hidden window stays hidden: restoring it would show it.
    if ((IsIconic(window) || IsZoomed(window)) && IsWindowVisible(window)) ShowWindow(window, SW_RESTORE);
}

bool Win32Platform::isMinimised(WindowHandle w) { return w && IsIconic(toHwnd(w)); }

Size Win32Platform::clientSize(WindowHandle w) {
    RECT r{};
    if (!w || !GetClientRect(toHwnd(w), &r)) return {};
    return {r.right - r.left, r.bottom - r.top};
}

bool Win32Platform::getClientRect(WindowHandle w, Rect& rect) {
    RECT r{};
    if (!w || !GetClientRect(toHwnd(w), &r)) return false;
    rect = Rect{r.left, r.top, r.right, r.bottom};
    return true;
}

WindowHandle Win32Platform::setParent(WindowHandle child, WindowHandle newParent) {
    if (!child) return 0;
    return toHandle(SetParent(toHwnd(child), newParent ? toHwnd(newParent) : nullptr));
}

bool Win32Platform::isWindow(WindowHandle w) { return w && IsWindow(toHwnd(w)); }

bool Win32Platform::setTopmost(WindowHandle w) {
    if (!w) return false;
    HWND window = toHwnd(w);
    // A hidden window (the preview's main window, which is never shown) is
    // not activated: that would take the foreground and the keyboard from the
    // host. Showing a window activates it all the same.
    const UINT activation = IsWindowVisible(window) ? 0 : SWP_NOACTIVATE;
    return SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | activation);
}

int Win32Platform::showCursor(bool show) { return ShowCursor(show ? TRUE : FALSE); }

WindowHandle Win32Platform::findWindow(const std::string& title) {
    return toHandle(FindWindowA(nullptr, title.c_str()));
}

}  // namespace platform::win32
