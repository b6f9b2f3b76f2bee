// Opening the platform, the program's arguments, screen measures and the end
// of the program.
#include "platform/win32/Win32Platform.h"

#include <cstdio>
#include <cstdlib>

#include "platform/Startup.h"
#include "platform/WindowSystems.h"
#include "platform/win32/Win32State.h"

namespace platform::win32 {
namespace {

Win32State* active = nullptr;

// The screen's logical pixels per inch on one axis; 96 where it cannot be read.
int logicalPixelsPerInch(int axis) {
    HDC screen = GetDC(nullptr);
    const int perInch = screen ? GetDeviceCaps(screen, axis) : 0;
    if (screen) ReleaseDC(nullptr, screen);
    return perInch > 0 ? perInch : 96;
}

}  // namespace

Win32State* activeState() { return active; }
void setActiveState(Win32State* state) { active = state; }

std::string argumentsAfterProgram(const char* commandLine) {
    if (!commandLine) return "";
    const char* p = commandLine;
    if (*p == '"') {
        ++p;
        while (*p && *p != '"') ++p;
        if (*p == '"') ++p;
    } else {
        while (*p && *p != ' ' && *p != '\t') ++p;
    }
    while (*p == ' ' || *p == '\t') ++p;
    return p;
}

std::unique_ptr<Platform> openWin32Platform(std::string& error) {
    auto state = std::make_unique<Win32State>();
    state->instance = GetModuleHandleA(nullptr);

    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_OWNDC;  // GL keeps one device context per window for the whole run
    wc.lpfnWndProc = windowProcedure;
    wc.hInstance = state->instance;
    wc.hIcon = LoadIconA(state->instance, MAKEINTRESOURCEA(1));
    wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));           // IDC_ARROW
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));  // black until the first frame
    wc.lpszClassName = windowClassName;
    if (!RegisterClassExA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        error = "sparks: Windows refused the window class (error " + std::to_string(GetLastError()) + ")";
        return nullptr;
    }
    return std::unique_ptr<Platform>(new Win32Platform(std::move(state)));
}

Win32Platform::Win32Platform(std::unique_ptr<Win32State> state) : s_(std::move(state)) { setActiveState(s_.get()); }

Win32Platform::~Win32Platform() {
    stopDisplayNotifications(*s_);
    s_->dialogs.close();
    for (auto& [id, context] : s_->glContexts) wglDeleteContext(context);
    if (activeState() == s_.get()) setActiveState(nullptr);
}

void Win32Platform::endProgram(int status) {
    stopDisplayNotifications(*s_);
    std::fflush(stdout);
    std::exit(status);
}

// The virtual screen: every monitor, starting left of or above (0, 0) where a
// monitor lies left of or above the primary one.
Rect Win32Platform::screenRectPixels() {
    const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    return {left, top, left + GetSystemMetrics(SM_CXVIRTUALSCREEN), top + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

float Win32Platform::twipsPerPixelX() { return 1440.0f / static_cast<float>(logicalPixelsPerInch(LOGPIXELSX)); }

float Win32Platform::twipsPerPixelY() { return 1440.0f / static_cast<float>(logicalPixelsPerInch(LOGPIXELSY)); }

}  // namespace platform::win32

namespace platform {

// A Windows screen saver is stopped through its windows, not by signals.
void installStopSignals() {}

// The host passes one command line; the program's own path comes first.
std::optional<std::string> hostArgumentText() { return win32::argumentsAfterProgram(GetCommandLineA()); }

bool reportsStartErrors() { return false; }

std::unique_ptr<Platform> openPlatform(const StartRequest& start, OpenFailure& failure) {
    // Windows has the one window system, which serves every start. Nothing
    // in the environment chooses it: SPARKS_PLATFORM is a Linux setting, which
    // Wine would hand on from the session it runs in.
    const std::vector<WindowSystem> table = {
        {"win32", "Win32", {}, true, true, "", [](const StartRequest&, std::string& error) {
             return win32::openWin32Platform(error);
         }}};
    return openWindowSystem(table, SessionEnvironment{}, start, failure);
}

// Windows' heap needs no settings for its GL driver.
void tuneHeapForGl() {}

}  // namespace platform
