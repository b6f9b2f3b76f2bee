// Looks at another program's dialog from the outside, the way the tests need
// to see it, and prints what it finds one item a line.
//   WindowProbe dialog TITLE   the top-level window with that title, then each
//                              child: dialog|flags|client WxH|at X,Y
//                              control|class|id|left|top|right|bottom|flags|text
//                              (screen coordinates; CR and LF in texts as \r \n),
//                              then awareness|N, the window's DPI awareness
//   WindowProbe focus TITLE    the control of that window that has the keyboard
//                              focus: focus|class|text ("focus|none|" for none,
//                              "focus|dialog|" for the window itself)
//   WindowProbe send TITLE click TEXT    BM_CLICK sent (not posted) to the button
//   WindowProbe send TITLE command TEXT  WM_COMMAND (BN_CLICKED) sent to the window
//                                        for the control with that text
//   WindowProbe send TITLE close         WM_CLOSE sent to the window
//   WindowProbe screen         the virtual screen and each monitor:
//                              virtual|left|top|right|bottom
//                              monitor|left|top|right|bottom|primary or secondary
//   WindowProbe status         the top-level window titled with a status line
//                              (three numbers and two commas):
//                              status|left|top|right|bottom|title
//   WindowProbe display off|on|dimmed  the display's power state, as the system
//                              tells it (WM_POWERBROADCAST for
//                              GUID_CONSOLE_DISPLAY_STATE), sent to the window
//                              titled with a status line: display|STATE|answer
//   WindowProbe version FILE   the file's version information:
//                              version|ProductName|ProductVersion|CompanyName
//   WindowProbe icons FILE     each image of the file's first icon group:
//                              icon|width|height|bits a pixel|png or bmp
// Exit status 0 when the window was found (and the message answered), or the
// file holds what was asked for.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n";
        else out += c;
    }
    return out;
}

// A control of another process answers WM_GETTEXT; GetWindowText would not ask it.
std::string textOf(HWND window) {
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutA(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &length)) return "";
    std::vector<char> text(length + 1, '\0');
    DWORD_PTR copied = 0;
    SendMessageTimeoutA(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG, 2000,
                        &copied);
    return std::string(text.data(), copied);
}

std::string flags(LONG_PTR style, LONG_PTR exStyle, const std::string& windowClass) {
    std::string out;
    auto add = [&out](bool set, const char* word) {
        if (set) out += out.empty() ? word : std::string(" ") + word;
    };
    add(exStyle & WS_EX_TOPMOST, "topmost");
    add(style & WS_VISIBLE, "visible");
    add((style & WS_CAPTION) == WS_CAPTION, "caption");
    add(style & WS_SYSMENU, "sysmenu");
    add(style & WS_THICKFRAME, "sizebox");
    add(style & WS_MINIMIZEBOX && !(style & WS_CHILD), "minbox");
    add(style & WS_MAXIMIZEBOX && !(style & WS_CHILD), "maxbox");
    add(style & WS_VSCROLL, "vscroll");
    if (windowClass == "Edit") {
        add(style & ES_MULTILINE, "multiline");
        add(style & ES_READONLY, "readonly");
    }
    if (windowClass == "Static") add(style & SS_NOTIFY, "notify");
    return out;
}

BOOL CALLBACK printControl(HWND control, LPARAM) {
    char windowClass[64] = {};
    GetClassNameA(control, windowClass, sizeof windowClass);
    RECT r{};
    GetWindowRect(control, &r);
    const LONG_PTR style = GetWindowLongPtrA(control, GWL_STYLE);
    const LONG_PTR exStyle = GetWindowLongPtrA(control, GWL_EXSTYLE);
    std::printf("control|%s|%d|%ld|%ld|%ld|%ld|%s|%s\n", windowClass, GetDlgCtrlID(control), r.left, r.top, r.right,
                r.bottom, flags(style, exStyle, windowClass).c_str(), escaped(textOf(control)).c_str());
    return TRUE;
}

int probeDialog(const char* title) {
    HWND dialog = nullptr;
    for (int i = 0; i < 100 && !dialog; ++i) {
        dialog = FindWindowA(nullptr, title);
        if (!dialog) Sleep(100);
    }
    if (!dialog) {
        std::printf("no window titled \"%s\"\n", title);
        return 1;
    }
    RECT client{};
    GetClientRect(dialog, &client);
    const LONG_PTR style = GetWindowLongPtrA(dialog, GWL_STYLE);
    const LONG_PTR exStyle = GetWindowLongPtrA(dialog, GWL_EXSTYLE);
    POINT origin{0, 0};
    ClientToScreen(dialog, &origin);
    std::printf("dialog|%s|client %ldx%ld|at %ld,%ld\n", flags(style, exStyle, "").c_str(), client.right, client.bottom,
                origin.x, origin.y);
    EnumChildWindows(dialog, printControl, 0);
    // 0 unaware, 1 system DPI, 2 each monitor's DPI (the program's manifest says so).
    std::printf("awareness|%d\n",
                static_cast<int>(GetAwarenessFromDpiAwarenessContext(GetWindowDpiAwarenessContext(dialog))));
    return 0;
}

HWND findTopLevel(const char* title) {
    HWND window = nullptr;
    for (int i = 0; i < 100 && !window; ++i) {
        window = FindWindowA(nullptr, title);
        if (!window) Sleep(100);
    }
    if (!window) std::printf("no window titled \"%s\"\n", title);
    return window;
}

int probeFocus(const char* title) {
    HWND dialog = findTopLevel(title);
    if (!dialog) return 1;
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &info)) {
        std::printf("no thread information (error %lu)\n", GetLastError());
        return 1;
    }
    char windowClass[64] = {};
    if (!info.hwndFocus) std::printf("focus|none|\n");
    else if (info.hwndFocus == dialog) std::printf("focus|dialog|\n");
    else {
        GetClassNameA(info.hwndFocus, windowClass, sizeof windowClass);
        std::printf("focus|%s|%s\n", windowClass, escaped(textOf(info.hwndFocus)).c_str());
    }
    return 0;
}

struct ControlSearch {
    std::string text;
    HWND found = nullptr;
};

BOOL CALLBACK findControl(HWND control, LPARAM data) {
    auto* search = reinterpret_cast<ControlSearch*>(data);
    if (textOf(control) != search->text) return TRUE;
    search->found = control;
    return FALSE;
}

// Sent, not posted: the receiver handles it inside our call, as accessibility
// tools and automation press buttons.
int probeSend(const char* title, const std::string& how, const char* text) {
    HWND dialog = findTopLevel(title);
    if (!dialog) return 1;
    DWORD_PTR result = 0;
    if (how == "close") return SendMessageTimeoutA(dialog, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, 5000, &result) ? 0 : 1;
    ControlSearch search{text ? text : ""};
    EnumChildWindows(dialog, findControl, reinterpret_cast<LPARAM>(&search));
    if (!search.found) {
        std::printf("no control with the text \"%s\"\n", search.text.c_str());
        return 1;
    }
    LRESULT sent = 0;
    if (how == "click") {
        sent = SendMessageTimeoutA(search.found, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 5000, &result);
    } else if (how == "command") {
        const WPARAM command = MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(search.found)), BN_CLICKED);
        sent = SendMessageTimeoutA(dialog, WM_COMMAND, command, reinterpret_cast<LPARAM>(search.found),
                                   SMTO_ABORTIFHUNG, 5000, &result);
    } else {
        std::printf("no way to send \"%s\"\n", how.c_str());
        return 2;
    }
    return sent ? 0 : 1;
}

BOOL CALLBACK printMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoA(monitor, &info)) return TRUE;
    const RECT& r = info.rcMonitor;
    std::printf("monitor|%ld|%ld|%ld|%ld|%s\n", r.left, r.top, r.right, r.bottom,
                info.dwFlags & MONITORINFOF_PRIMARY ? "primary" : "secondary");
    return TRUE;
}

int probeScreen() {
    const int left = GetSystemMetrics(SM_XVIRTUALSCREEN), top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    std::printf("virtual|%d|%d|%d|%d\n", left, top, left + GetSystemMetrics(SM_CXVIRTUALSCREEN),
                top + GetSystemMetrics(SM_CYVIRTUALSCREEN));
    EnumDisplayMonitors(nullptr, nullptr, printMonitor, 0);
    return 0;
}

BOOL CALLBACK findStatusWindow(HWND window, LPARAM data) {
    char title[256] = {};
    GetWindowTextA(window, title, sizeof title);
    const std::string text = title;
    const auto first = text.find(',');
    if (first == std::string::npos || text.find(',', first + 1) == std::string::npos) return TRUE;
    *reinterpret_cast<HWND*>(data) = window;
    return FALSE;
}

// The saver's window, once its title holds a status line (up to 10 s);
// nullptr, said on stdout, when none comes.
HWND waitForStatusWindow() {
    HWND window = nullptr;
    for (int i = 0; i < 100 && !window; ++i) {
        EnumWindows(findStatusWindow, reinterpret_cast<LPARAM>(&window));
        if (!window) Sleep(100);
    }
    if (!window) std::printf("no window titled with a status line\n");
    return window;
}

int probeStatus() {
    HWND window = waitForStatusWindow();
    if (!window) return 1;
    RECT r{};
    GetWindowRect(window, &r);
    char title[256] = {};
    GetWindowTextA(window, title, sizeof title);
    std::printf("status|%ld|%ld|%ld|%ld|%s\n", r.left, r.top, r.right, r.bottom, title);
    return 0;
}

// The notification's setting lives in the receiver's memory, where the system
// would put it: a pointer into ours would mean nothing there.
int probeDisplay(const std::string& state) {
    const DWORD value = state == "off" ? 0 : state == "on" ? 1 : state == "dimmed" ? 2 : 99;
    if (value == 99) {
        std::printf("no display state \"%s\"\n", state.c_str());
        return 2;
    }
    HWND window = waitForStatusWindow();
    if (!window) return 1;
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, processId);
    if (!process) {
        std::printf("cannot open process %lu (error %lu)\n", processId, GetLastError());
        return 1;
    }
    struct {
        POWERBROADCAST_SETTING head;
        BYTE rest[sizeof(DWORD)];
    } setting{};
    // GUID_CONSOLE_DISPLAY_STATE
    setting.head.PowerSetting = {0x6fe69556, 0x704a, 0x47a0, {0x8f, 0x24, 0xc2, 0x8d, 0x93, 0x6f, 0xda, 0x47}};
    setting.head.DataLength = sizeof value;
    std::memcpy(setting.head.Data, &value, sizeof value);
    void* remote = VirtualAllocEx(process, nullptr, sizeof setting, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    int status = 1;
    if (remote && WriteProcessMemory(process, remote, &setting, sizeof setting, nullptr)) {
        DWORD_PTR answer = 0;
        if (SendMessageTimeoutA(window, WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE, reinterpret_cast<LPARAM>(remote),
                                SMTO_ABORTIFHUNG, 5000, &answer)) {
            std::printf("display|%s|answer %lu\n", state.c_str(), static_cast<unsigned long>(answer));
            status = answer == TRUE ? 0 : 1;
        } else {
            std::printf("the message was not answered (error %lu)\n", GetLastError());
        }
    } else {
        std::printf("cannot write into process %lu (error %lu)\n", processId, GetLastError());
    }
    if (remote) VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    CloseHandle(process);
    return status;
}

int probeVersion(const char* file) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(file, &ignored);
    if (size == 0) {
        std::printf("no version information in %s\n", file);
        return 1;
    }
    std::vector<char> data(size);
    if (!GetFileVersionInfoA(file, 0, size, data.data())) return 1;
    // The first language and code page the file lists.
    struct Translation {
        WORD language, codePage;
    }* translation = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(data.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length) ||
        length < sizeof *translation)
        return 1;
    std::string line = "version";
    for (const char* key : {"ProductName", "ProductVersion", "CompanyName"}) {
        char path[128];
        std::snprintf(path, sizeof path, "\\StringFileInfo\\%04x%04x\\%s", translation->language, translation->codePage,
                      key);
        char* value = nullptr;
        line += "|";
        if (VerQueryValueA(data.data(), path, reinterpret_cast<void**>(&value), &length) && value) line += value;
    }
    std::printf("%s\n", line.c_str());
    return 0;
}

BOOL CALLBACK firstName(HMODULE, LPCSTR, LPSTR name, LONG_PTR data) {
    *reinterpret_cast<LPSTR*>(data) = name;
    return FALSE;
}

int probeIcons(const char* file) {
    HMODULE module = LoadLibraryExA(file, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module) {
        std::printf("cannot open %s\n", file);
        return 1;
    }
    LPSTR groupName = nullptr;
    EnumResourceNamesA(module, MAKEINTRESOURCEA(14), firstName,
                       reinterpret_cast<LONG_PTR>(&groupName));  // RT_GROUP_ICON
    HRSRC group = groupName ? FindResourceA(module, groupName, MAKEINTRESOURCEA(14)) : nullptr;
    const auto* dir = group ? static_cast<const BYTE*>(LockResource(LoadResource(module, group))) : nullptr;
    if (!dir) {
        std::printf("no icon in %s\n", file);
        FreeLibrary(module);
        return 1;
    }
    // GRPICONDIR: 6 bytes, then 14-byte entries; the image is the RT_ICON of the entry's id.
    const int count = dir[4] | dir[5] << 8;
    for (int i = 0; i < count; ++i) {
        const BYTE* entry = dir + 6 + 14 * i;
        const int width = entry[0] ? entry[0] : 256;
        const int height = entry[1] ? entry[1] : 256;
        const int bits = entry[6] | entry[7] << 8;
        const WORD id = static_cast<WORD>(entry[12] | entry[13] << 8);
        HRSRC image = FindResourceA(module, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(3));  // RT_ICON
        const auto* data = image ? static_cast<const BYTE*>(LockResource(LoadResource(module, image))) : nullptr;
        const bool png = data && SizeofResource(module, image) >= 8 && std::memcmp(data, "\x89PNG", 4) == 0;
        std::printf("icon|%d|%d|%d|%s\n", width, height, bits, !data ? "missing" : png ? "png" : "bmp");
    }
    FreeLibrary(module);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string what = argc >= 2 ? argv[1] : "";
    int status = 2;
    if (what == "dialog" && argc == 3) status = probeDialog(argv[2]);
    else if (what == "focus" && argc == 3) status = probeFocus(argv[2]);
    else if (what == "send" && (argc == 4 || argc == 5))
        status = probeSend(argv[2], argv[3], argc == 5 ? argv[4] : nullptr);
    else if (what == "screen" && argc == 2) status = probeScreen();
    else if (what == "status" && argc == 2) status = probeStatus();
    else if (what == "display" && argc == 3) status = probeDisplay(argv[2]);
    else if (what == "version" && argc == 3) status = probeVersion(argv[2]);
    else if (what == "icons" && argc == 3) status = probeIcons(argv[2]);
    else
        std::fprintf(stderr,
                     "usage: WindowProbe dialog|focus TITLE; send TITLE click|command|close [TEXT]; "
                     "screen; status; display off|on|dimmed; version|icons FILE\n");
    std::fflush(stdout);
    return status;
}
