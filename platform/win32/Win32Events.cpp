// The event pump. The window procedure of our windows only queues what it
// hears; processPendingEvents delivers the queue, so handlers run only from
// there, never inside a Win32 call of ours that happens to send a message
// (SetWindowPos sends WM_SIZE at once). Handlers may pump again from inside a
// call, so nothing here holds a reference into the tables across a callback.
#include "platform/Clock.h"
#include "platform/win32/Win32Platform.h"
#include "platform/win32/Win32State.h"

namespace platform::win32 {
namespace {

using Kind = PendingEvent::Kind;

void queue(Win32State& s, HWND window, Kind kind, int value = 0) {
    auto it = s.windows.find(window);
    if (it != s.windows.end() && it->second.events) s.pending.push_back({window, kind, value});
}

void deliver(Win32State& s, const PendingEvent& e) {
    auto it = s.windows.find(e.window);
    if (it == s.windows.end() || !it->second.events) return;
    WindowEvents* events = it->second.events;
    switch (e.kind) {
    case Kind::Resize: events->onResize(); break;
    case Kind::KeyPress: events->onKeyPress(e.value); break;
    case Kind::KeyDown: events->onKeyDown(e.value); break;
    case Kind::KeyUp: events->onKeyUp(e.value); break;
    case Kind::MouseMove: events->onMouseMove(); break;
    case Kind::MouseUp: events->onMouseUp(); break;
    case Kind::Timer: events->onTimer(); break;
    case Kind::Close: events->onClose(); break;
    }
}

// Once the end of the run is requested nothing more is delivered.
void deliverQueued(Win32State& s, const Platform& platform) {
    while (!s.pending.empty() && !platform.endRequested()) {
        const PendingEvent e = s.pending.front();
        s.pending.pop_front();
        deliver(s, e);
    }
}

}  // namespace

LRESULT CALLBACK windowProcedure(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    Win32State* s = activeState();
    if (!s) return DefWindowProcA(window, msg, wParam, lParam);
    auto it = s->windows.find(window);
    if (it == s->windows.end()) return DefWindowProcA(window, msg, wParam, lParam);
    WindowRecord& r = it->second;
    switch (msg) {
    case WM_CHAR:  // a key that produced a character
        queue(*s, window, Kind::KeyPress, static_cast<int>(wParam & 0xFF));
        return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: queue(*s, window, Kind::KeyDown, static_cast<int>(wParam)); break;
    case WM_KEYUP:
    case WM_SYSKEYUP: queue(*s, window, Kind::KeyUp, static_cast<int>(wParam)); break;
    case WM_MOUSEMOVE: queue(*s, window, Kind::MouseMove); return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
    case WM_XBUTTONUP: queue(*s, window, Kind::MouseUp); break;
    case WM_TIMER:
        if (wParam == timerId) queue(*s, window, Kind::Timer);
        return 0;
    case WM_SIZE: {
        const int width = LOWORD(lParam), height = HIWORD(lParam);
        if (width != r.width || height != r.height) {
            r.width = width;
            r.height = height;
            queue(*s, window, Kind::Resize);
        }
        break;
    }
    case WM_CLOSE:
        // The owner decides; without one, the window closes as usual.
        if (r.events) {
            queue(*s, window, Kind::Close);
            return 0;
        }
        break;
    case WM_SETCURSOR:
        if (LOWORD(lParam) == HTCLIENT && r.pointer) {
            SetCursor(r.pointer);
            return TRUE;
        }
        break;
    case WM_POWERBROADCAST:
        // Not an event of the owner's: a fact of the display, read by displayTiming.
        if (displayPowerChanged(*s, wParam, lParam)) return TRUE;
        break;
    case WM_DISPLAYCHANGE: forgetRefresh(*s); break;
    case WM_NCDESTROY:
        if (s->display.notified == window) stopDisplayNotifications(*s);
        forgetDeviceContextsOf(*s, window);
        s->windows.erase(it);
        break;
    default: break;
    }
    return DefWindowProcA(window, msg, wParam, lParam);
}

void Win32Platform::processPendingEvents() {
    Win32State& s = *s_;
    deliverQueued(s, *this);
    MSG msg;
    while (!endRequested() && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) continue;  // nothing here asks to quit; the program ends by itself
        if (!s.dialogs.isDialogMessage(msg)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        deliverQueued(s, *this);
    }
}

void Win32Platform::waitForEvents(std::int64_t untilMicros) {
    if (endRequested()) return;
    if (s_->pending.empty()) {
        const std::int64_t left = untilMicros - pacingClockMicros();
        // Rounded up, so as not to wake before the time and wait again; the
        // clock's 1 ms timer resolution keeps it close.
        const std::int64_t ms = left <= 0 ? 0 : (left + 999) / 1000;
        const DWORD timeout = ms < INFINITE ? static_cast<DWORD>(ms) : INFINITE - 1;
        // MWMO_INPUTAVAILABLE: a message already in the queue ends the wait
        // at once, even one that an earlier look has seen.
        MsgWaitForMultipleObjectsEx(0, nullptr, timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
    processPendingEvents();
}

void Win32Platform::startTimer(WindowHandle w, int intervalMs) {
    HWND window = toHwnd(w);
    if (s_->windows.find(window) == s_->windows.end()) return;
    // The same id again replaces the window's timer.
    SetTimer(window, timerId, static_cast<UINT>(intervalMs > 0 ? intervalMs : 1), nullptr);
}

}  // namespace platform::win32
