// A screen-saver host's preview, as the Screen Saver settings page does it:
// a window of its own whose handle goes to "<saver> /p <handle>". It checks
// that the saver's surface becomes its child and covers its client area, and
// that the saver draws (its hidden main window's title carries the status
// line, whose first number is the measured frame rate). Then it ends the
// preview the way it is told:
//   close    send WM_CLOSE to the surface: the saver takes it back and ends
//   destroy  destroy the host window: the saver ends within a timer tick
//            (500 ms) and a frame
// Usage: PreviewHost SAVER close|destroy
// Prints what it sees; exit status 0 when every check holds.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int clientWidth = 320;
constexpr int clientHeight = 240;
constexpr DWORD tickMs = 500;
constexpr DWORD frameAllowanceMs = 300;  // one frame, and the process's own end

int failures = 0;

void check(bool ok, const std::string& what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAIL", what.c_str());
    std::fflush(stdout);
    if (!ok) ++failures;
}

void pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// Waits for `done` while handling our own messages: the saver's calls on our
// window (re-parenting into it) need this thread to answer.
template <typename Done>
bool waitFor(DWORD timeoutMs, Done done, HANDLE object = nullptr) {
    const DWORD start = GetTickCount();
    for (;;) {
        pump();
        if (done()) return true;
        const DWORD spent = GetTickCount() - start;
        if (spent >= timeoutMs) return false;
        MsgWaitForMultipleObjects(object ? 1 : 0, object ? &object : nullptr, FALSE,
                                  std::min<DWORD>(20, timeoutMs - spent), QS_ALLINPUT);
    }
}

struct StatusSearch {
    DWORD process;
    std::string title;
};

BOOL CALLBACK findStatusLine(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<StatusSearch*>(data);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != search->process) return TRUE;
    char title[256] = {};
    GetWindowTextA(window, title, sizeof title);
    const std::string text = title;
    const auto first = text.find(',');
    if (first == std::string::npos || text.find(',', first + 1) == std::string::npos) return TRUE;
    search->title = text;
    return FALSE;
}

bool exited(HANDLE process) { return WaitForSingleObject(process, 0) == WAIT_OBJECT_0; }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (std::string(argv[2]) != "close" && std::string(argv[2]) != "destroy")) {
        std::fprintf(stderr, "usage: PreviewHost SAVER close|destroy\n");
        return 2;
    }
    const std::string mode = argv[2];

    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = "SparksPreviewHost";
    RegisterClassA(&wc);
    const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    RECT outer{0, 0, clientWidth, clientHeight};
    AdjustWindowRect(&outer, style, FALSE);
    HWND host = CreateWindowA("SparksPreviewHost", "Sparks preview host", style, 40, 40, outer.right - outer.left,
                              outer.bottom - outer.top, nullptr, nullptr, wc.hInstance, nullptr);
    if (!host) {
        std::printf("FAIL: cannot create the host window\n");
        return 1;
    }
    ShowWindow(host, SW_SHOWNORMAL);
    UpdateWindow(host);
    pump();

    const long handle = static_cast<long>(reinterpret_cast<std::intptr_t>(host));
    std::string command = std::string("\"") + argv[1] + "\" /p " + std::to_string(handle);
    std::printf("starting: %s\n", command.c_str());
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION saver{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &saver)) {
        std::printf("FAIL: cannot start the saver (error %lu)\n", GetLastError());
        return 1;
    }

    // The surface: our child, from the saver's process.
    HWND surface = nullptr;
    const bool embedded = waitFor(30000, [&] {
        HWND child = GetWindow(host, GW_CHILD);
        DWORD process = 0;
        if (child) GetWindowThreadProcessId(child, &process);
        if (child && process == saver.dwProcessId) surface = child;
        return surface != nullptr || exited(saver.hProcess);
    });
    check(embedded && surface, "the saver's surface is the host window's child");
    if (!surface) {
        TerminateProcess(saver.hProcess, 1);
        return 1;
    }
    RECT client{};
    GetClientRect(surface, &client);
    POINT origin{0, 0};
    MapWindowPoints(surface, host, &origin, 1);
    check(client.right == clientWidth && client.bottom == clientHeight && origin.x == 0 && origin.y == 0,
          "it covers the host's client area: " + std::to_string(client.right) + "x" + std::to_string(client.bottom) +
              " at " + std::to_string(origin.x) + "," + std::to_string(origin.y));
    // The saver makes its surface visible just after moving it in here.
    check(waitFor(5000, [&] { return IsWindowVisible(surface) != FALSE; }), "it is visible");
    // The saver's hidden main window takes nothing from the host: the host
    // keeps the foreground (and with it the keyboard).
    check(GetForegroundWindow() == host, "the host keeps the foreground");

    // Frames: the status line appears once a second's frames have been counted.
    StatusSearch search{saver.dwProcessId, ""};
    waitFor(30000, [&] {
        EnumWindows(findStatusLine, reinterpret_cast<LPARAM>(&search));
        return !search.title.empty() || exited(saver.hProcess);
    });
    check(!search.title.empty() && std::atof(search.title.c_str()) > 0,
          "the saver draws frames; status line: " + search.title);
    check(!exited(saver.hProcess), "the saver is still running");

    DWORD started = 0;
    if (mode == "close") {
        DWORD_PTR result = 0;
        started = GetTickCount();
        const bool answered = SendMessageTimeoutA(surface, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, 5000, &result) != 0;
        check(answered, "the surface answers WM_CLOSE");
        pump();
        check(GetWindow(host, GW_CHILD) == nullptr, "the saver took its surface back");
    } else {
        started = GetTickCount();
        DestroyWindow(host);
    }
    const bool ended = waitFor(
        5000, [&] { return exited(saver.hProcess); }, saver.hProcess);
    const DWORD took = GetTickCount() - started;
    check(ended, "the saver ended, " + std::to_string(took) + " ms after the host's " + mode);
    if (mode == "destroy")
        check(ended && took <= tickMs + frameAllowanceMs,
              "within a timer tick and a frame (" + std::to_string(tickMs + frameAllowanceMs) + " ms)");
    DWORD status = 1;
    GetExitCodeProcess(saver.hProcess, &status);
    check(ended && status == 0, "the saver's exit status is " + std::to_string(status));
    if (!ended) TerminateProcess(saver.hProcess, 1);
    CloseHandle(saver.hThread);
    CloseHandle(saver.hProcess);
    return failures == 0 ? 0 : 1;
}
