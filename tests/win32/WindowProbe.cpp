// Looks at another program's dialog from the outside, the way the tests need
// to see it, and prints what it finds one item a line.
//   WindowProbe dialog TITLE   the top-level window with that title, then each
//                              child: dialog|flags|client WxH
//                              control|class|id|left|top|right|bottom|flags|text
//                              (screen coordinates; CR and LF in texts as \r \n)
// Exit status 0 when the window was found.
#include <windows.h>

#include <cstdio>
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
    SendMessageTimeoutA(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG,
                        2000, &copied);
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
    std::printf("dialog|%s|client %ldx%ld\n", flags(style, exStyle, "").c_str(), client.right, client.bottom);
    EnumChildWindows(dialog, printControl, 0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string what = argc == 3 ? argv[1] : "";
    int status = 2;
    if (what == "dialog") status = probeDialog(argv[2]);
    else std::fprintf(stderr, "usage: WindowProbe dialog TITLE\n");
    std::fflush(stdout);
    return status;
}
