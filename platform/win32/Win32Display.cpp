// The display as the frame's pacer sees it: its refresh (the desktop
// compositor's, else the display mode's), when the last frame handed over
// reaches the screen, and whether the display is on. dwmapi.dll and the power
// notifications are looked up at run time: the program loads on systems that
// lack them, and imports nothing more than it did.
#include <algorithm>
#include <cstring>
#include <string>

#include "platform/Clock.h"
#include "platform/win32/Win32State.h"

#include <dwmapi.h>

namespace platform::win32 {
namespace {

using GetCompositionTimingInfo = HRESULT(WINAPI*)(HWND, DWM_TIMING_INFO*);
using RegisterPowerSettingNotice = HANDLE(WINAPI*)(HANDLE, const GUID*, DWORD);
using UnregisterPowerSettingNotice = BOOL(WINAPI*)(HANDLE);

// GUID_CONSOLE_DISPLAY_STATE, written out: the import library's copy would
// need one more library for a single value.
constexpr GUID consoleDisplayState = {0x6fe69556, 0x704a, 0x47a0, {0x8f, 0x24, 0xc2, 0x8d, 0x93, 0x6f, 0xda, 0x47}};

template <typename Function>
Function lookUp(HMODULE module, const char* name) {
    const FARPROC found = module ? GetProcAddress(module, name) : nullptr;
    // Through void(*)(), the cast that says "any function type" without a warning.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(found));
}

// From the system folder only, never a DLL of that name beside the program.
HMODULE systemLibrary(const char* name) {
    char folder[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryA(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return nullptr;
    return LoadLibraryA((std::string(folder, length) + "\\" + name).c_str());
}

bool readCompositionTiming(DWM_TIMING_INFO& info) {
    static const auto get =
        lookUp<GetCompositionTimingInfo>(systemLibrary("dwmapi.dll"), "DwmGetCompositionTimingInfo");
    if (!get) return false;
    info = {};
    info.cbSize = sizeof info;
    // Windows 8.1 and later give the desktop's timing only, asked for with no window.
    return SUCCEEDED(get(nullptr, &info));
}

int milliHz(std::uint64_t numerator, std::uint64_t denominator) {
    if (numerator == 0 || denominator == 0) return 0;
    return static_cast<int>((numerator * 1000 + denominator / 2) / denominator);
}

int compositorMilliHz() {
    DWM_TIMING_INFO info;
    return readCompositionTiming(info) ? milliHz(info.rateRefresh.uiNumerator, info.rateRefresh.uiDenominator) : 0;
}

int displayModeMilliHz() {
    DEVMODEA mode{};
    mode.dmSize = sizeof mode;
    if (!EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode)) return 0;
    // 0 and 1 stand for the hardware's default rate, which says nothing.
    return mode.dmDisplayFrequency > 1 ? static_cast<int>(mode.dmDisplayFrequency) * 1000 : 0;
}

std::int64_t floorDivide(std::int64_t a, std::int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

}  // namespace

int refreshMilliHz(Win32State& s) {
    int& refresh = s.display.refreshMilliHz;
    if (refresh < 0) {
        refresh = compositorMilliHz();
        if (refresh == 0) refresh = displayModeMilliHz();
    }
    return refresh;
}

void forgetRefresh(Win32State& s) { s.display.refreshMilliHz = -1; }

// A frame handed over reaches the screen at the first refresh after its swap
// returned, and after the refresh of the frame before it: handed over a
// little early, that one may still be waiting. The compositor tells where its
// refreshes fall; without it, one period after the swap stands in.
void noteFrameHandedOver(Win32State& s) {
    DisplayState& d = s.display;
    const std::int64_t after = std::max(pacingClockMicros(), d.shownAtMicros);
    DWM_TIMING_INFO info;
    if (readCompositionTiming(info)) {
        const int rate = milliHz(info.rateRefresh.uiNumerator, info.rateRefresh.uiDenominator);
        if (rate > 0) d.refreshMilliHz = rate;
        const auto vblank = static_cast<std::int64_t>(info.qpcVBlank);
        const auto period = static_cast<std::int64_t>(info.qpcRefreshPeriod);
        const std::int64_t every = period > 0 ? microsOfPerformanceCount(period) : 0;
        if (vblank > 0 && every > 0) {
            // Within a few microseconds counts as at that refresh: the last
            // frame's, whose time came through rounded periods.
            const std::int64_t at = microsOfPerformanceCount(vblank);
            d.shownAtMicros = at + (floorDivide(after + 100 - at, every) + 1) * every;
            return;
        }
    }
    const int rate = refreshMilliHz(s);
    d.shownAtMicros = rate > 0 ? after + 1000000000LL / rate : after;
}

// When to hand the next one over is the frame pacer's to decide, from when
// this one reaches the screen.
bool lastFrameShown(Win32State& s) {
    if (refreshMilliHz(s) <= 0) return true;  // nothing tells when; a swap that must wait will
    return pacingClockMicros() >= s.display.shownAtMicros;
}

void startDisplayNotifications(Win32State& s, HWND window) {
    DisplayState& d = s.display;
    if (d.notified) return;
    static const auto subscribe =
        lookUp<RegisterPowerSettingNotice>(GetModuleHandleA("user32.dll"), "RegisterPowerSettingNotification");
    d.notified = window;
    // Windows answers at once with the display's present state.
    if (subscribe) d.notification = subscribe(window, &consoleDisplayState, DEVICE_NOTIFY_WINDOW_HANDLE);
}

void stopDisplayNotifications(Win32State& s) {
    DisplayState& d = s.display;
    static const auto unsubscribe =
        lookUp<UnregisterPowerSettingNotice>(GetModuleHandleA("user32.dll"), "UnregisterPowerSettingNotification");
    if (d.notification && unsubscribe) unsubscribe(d.notification);
    d.notification = nullptr;
    d.notified = nullptr;
}

bool displayPowerChanged(Win32State& s, WPARAM wParam, LPARAM lParam) {
    if (wParam != PBT_POWERSETTINGCHANGE || !lParam) return false;
    const auto* setting = reinterpret_cast<const POWERBROADCAST_SETTING*>(lParam);
    if (!IsEqualGUID(setting->PowerSetting, consoleDisplayState) || setting->DataLength < sizeof(DWORD)) return false;
    DWORD state = 0;
    std::memcpy(&state, setting->Data, sizeof state);
    // 0 off, 1 on, 2 dimmed: a dimmed display still shows the saver.
    s.display.on = state != 0;
    return true;
}

}  // namespace platform::win32
