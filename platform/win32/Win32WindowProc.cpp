// Window procedures. A platform procedure takes four 32-bit arguments, while a
// 64-bit window procedure takes pointer-sized ones, and many messages carry a
// pointer in lParam (WM_WINDOWPOSCHANGING, WM_NCCALCSIZE, WM_SETTEXT...). So a
// hooked window gets a native trampoline that hands the message to the
// platform procedure and remembers the message's full arguments; when the
// platform procedure passes the message on, the native procedure it replaced
// gets those full arguments back, and the trampoline returns that procedure's
// full result. The platform procedure stands for the replaced native one by
// `nativeProcedure` below.
#include <map>
#include <vector>

#include "platform/win32/Win32Platform.h"
#include "platform/win32/Win32State.h"

namespace platform::win32 {
namespace {

struct Hook {
    WNDPROC native = nullptr;  // what the trampoline replaced
    WndProc proc = nullptr;    // the platform procedure it calls
};

// A message the trampoline is handling, innermost last.
struct InFlight {
    HWND window;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    bool passedOn = false;
    LRESULT result = 0;  // the native procedure's, once passed on
};

std::map<HWND, Hook> hooks;
std::vector<InFlight> inFlight;

InFlight* findInFlight(HWND window, UINT msg, std::int32_t wParam, std::int32_t lParam) {
    for (auto it = inFlight.rbegin(); it != inFlight.rend(); ++it)
        if (it->window == window && it->msg == msg && static_cast<std::int32_t>(it->wParam) == wParam &&
            static_cast<std::int32_t>(it->lParam) == lParam)
            return &*it;
    return nullptr;
}

std::int32_t nativeProcedure(WindowHandle w, std::uint32_t msg, std::int32_t wParam, std::int32_t lParam) {
    HWND window = toHwnd(w);
    auto hook = hooks.find(window);
    // Not hooked (any more): the window's own procedure is the native one.
    const WNDPROC native =
        hook != hooks.end() ? hook->second.native : reinterpret_cast<WNDPROC>(GetWindowLongPtrA(window, GWLP_WNDPROC));
    if (!native) return 0;
    const std::size_t depth = inFlight.size();
    InFlight* message = findInFlight(window, msg, wParam, lParam);
    const std::size_t index = message ? static_cast<std::size_t>(message - inFlight.data()) : depth;
    const WPARAM fullWParam = message ? message->wParam : static_cast<WPARAM>(static_cast<std::uint32_t>(wParam));
    const LPARAM fullLParam = message ? message->lParam : static_cast<LPARAM>(lParam);
    const LRESULT result = CallWindowProcA(native, window, msg, fullWParam, fullLParam);
    // The call may have handled other messages in between; the entry is found again by its place.
    if (index < inFlight.size()) {
        inFlight[index].passedOn = true;
        inFlight[index].result = result;
    }
    return static_cast<std::int32_t>(result);
}

LRESULT CALLBACK trampoline(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto hook = hooks.find(window);
    if (hook == hooks.end()) return DefWindowProcA(window, msg, wParam, lParam);
    const WndProc proc = hook->second.proc;
    const WNDPROC native = hook->second.native;
    if (msg == WM_NCDESTROY) {
        // The window's last message: the hook goes with the window.
        hooks.erase(hook);
        return CallWindowProcA(native, window, msg, wParam, lParam);
    }
    inFlight.push_back({window, msg, wParam, lParam});
    const std::size_t index = inFlight.size() - 1;
    const std::int32_t result =
        proc(toHandle(window), msg, static_cast<std::int32_t>(wParam), static_cast<std::int32_t>(lParam));
    const InFlight done = inFlight[index];
    inFlight.resize(index);
    if (done.passedOn && static_cast<std::int32_t>(done.result) == result) return done.result;
    return static_cast<LRESULT>(result);
}

}  // namespace

WndProc Win32Platform::setWindowProc(WindowHandle w, WndProc proc) {
    HWND window = toHwnd(w);
    if (!w || !proc || !IsWindow(window)) return nullptr;
    auto hook = hooks.find(window);
    if (hook == hooks.end()) {
        if (proc == nativeProcedure) return nativeProcedure;  // already the native one
        SetLastError(0);
        const LONG_PTR replaced = SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(trampoline));
        if (!replaced && GetLastError() != 0) return nullptr;  // e.g. another process's window
        hooks[window] = Hook{reinterpret_cast<WNDPROC>(replaced), proc};
        return nativeProcedure;
    }
    const WndProc previous = hook->second.proc;
    if (proc == nativeProcedure) {
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(hook->second.native));
        hooks.erase(hook);
    } else {
        hook->second.proc = proc;
    }
    return previous;
}

std::int32_t Win32Platform::callWindowProc(WndProc proc, WindowHandle w, std::uint32_t msg, std::int32_t wParam,
                                           std::int32_t lParam) {
    return proc ? proc(w, msg, wParam, lParam) : 0;
}

}  // namespace platform::win32
