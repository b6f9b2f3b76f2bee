#include "platform/win32/Win32DialogHost.h"

#include <string>
#include <vector>

#include "platform/win32/Win32Icon.h"
#include "platform/win32/Win32State.h"
#include "platform/win32/XpmImage.h"

namespace platform::win32 {
namespace {

constexpr const char* dialogClassName = "SparksDialog";
constexpr int firstControlId = 100;
constexpr COLORREF linkColour = RGB(0, 0, 192);

struct ControlEntry {
    std::string name;
    bool reportsClicks = false;
};

}  // namespace

struct Win32DialogHost::Impl {
    HWND window = nullptr;  // the dialog shown, null when none
    DialogEvents* events = nullptr;
    std::vector<ControlEntry> controls;  // by control id, from firstControlId
    HWND link = nullptr;
    HFONT linkFont = nullptr;
    HICON icon = nullptr;

    void release() {
        window = nullptr;
        events = nullptr;
        controls.clear();
        link = nullptr;
        if (linkFont) DeleteObject(linkFont);
        linkFont = nullptr;
        if (icon) DestroyIcon(icon);
        icon = nullptr;
    }
};

namespace {

using Impl = Win32DialogHost::Impl;

void deliverClick(Impl& d, int id) {
    const std::size_t index = static_cast<std::size_t>(id - firstControlId);
    if (id < firstControlId || index >= d.controls.size() || !d.controls[index].reportsClicks) return;
    // The handler may close the dialog, which clears the entry: copy first.
    const std::string name = d.controls[index].name;
    if (DialogEvents* events = d.events) events->onClick(name);
}

// The system's dialog behaviour comes from DefDlgProc (the class reserves
// DLGWINDOWEXTRA for it): Tab and Shift+Tab among the controls, the focus
// kept across activation, the focused push button as the default one.
LRESULT CALLBACK dialogProcedure(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* d = reinterpret_cast<Impl*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (!d || d->window != window) return DefDlgProcA(window, msg, wParam, lParam);
    switch (msg) {
    case WM_COMMAND:
        // Escape on a button (IDCANCEL, from the dialog manager) closes the
        // dialog as the close box does; on the text, the text box asks for
        // WM_CLOSE itself. Enter acts on a focused button only: there is no
        // default button, so an Enter in the text never closes it by surprise.
        if (LOWORD(wParam) == IDCANCEL && !lParam) {
            DestroyWindow(window);
            return 0;
        }
        // BN_CLICKED from a button and STN_CLICKED from the link are both 0.
        if (HIWORD(wParam) == BN_CLICKED && lParam) deliverClick(*d, LOWORD(wParam));
        return 0;
    case WM_CLOSE:
        // The close box, Alt+F4, a WM_CLOSE from elsewhere; DefDlgProc would
        // only turn it into IDCANCEL.
        DestroyWindow(window);
        return 0;
    case WM_CTLCOLORSTATIC:
        if (reinterpret_cast<HWND>(lParam) == d->link) {
            HDC dc = reinterpret_cast<HDC>(wParam);
            SetTextColor(dc, linkColour);
            SetBkMode(dc, TRANSPARENT);
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
        }
        break;
    case WM_SETCURSOR:
        if (reinterpret_cast<HWND>(wParam) == d->link) {
            SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(32649)));  // IDC_HAND
            return TRUE;
        }
        break;
    case WM_DESTROY:
        d->release();
        // The dialog may go inside a message sent from another program
        // (BM_CLICK on Close, WM_CLOSE), which GetMessage handles without
        // returning: a posted message wakes runUntilClosed to see it gone.
        PostMessageA(nullptr, WM_NULL, 0, 0);
        break;
    default: break;
    }
    return DefDlgProcA(window, msg, wParam, lParam);
}

bool registerDialogClass(HINSTANCE instance) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = dialogProcedure;
    wc.cbWndExtra = DLGWINDOWEXTRA;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    wc.lpszClassName = dialogClassName;
    return RegisterClassExA(&wc) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// The link's font: "MS Sans Serif", 8.25 point, bold.
HFONT makeLinkFont() {
    HDC screen = GetDC(nullptr);
    const int perInch = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen) ReleaseDC(nullptr, screen);
    return CreateFontA(-MulDiv(825, perInch, 7200), 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, ANSI_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS,
                       "MS Sans Serif");
}

// A label takes the size of its text in its font.
void sizeToText(HWND control, HFONT font, const std::string& text) {
    HDC dc = GetDC(control);
    if (!dc) return;
    HGDIOBJ previous = SelectObject(dc, font);
    RECT extent{0, 0, 0, 0};
    DrawTextA(dc, text.c_str(), -1, &extent, DT_CALCRECT | DT_NOPREFIX);
    SelectObject(dc, previous);
    ReleaseDC(control, dc);
    SetWindowPos(control, nullptr, 0, 0, extent.right - extent.left, extent.bottom - extent.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

HWND makeControl(const DialogControl& c, HWND parent, int id, HINSTANCE instance, bool firstTabStop) {
    const char* windowClass = "STATIC";
    DWORD style = WS_CHILD | WS_VISIBLE | (firstTabStop ? WS_GROUP : 0);
    DWORD exStyle = 0;
    switch (c.kind) {
    case DialogControl::Kind::TextBox:
        windowClass = "EDIT";
        style |= ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL | WS_TABSTOP;
        exStyle = WS_EX_CLIENTEDGE;
        break;
    case DialogControl::Kind::Label: style |= SS_LEFT | SS_NOPREFIX; break;
    case DialogControl::Kind::LinkLabel: style |= SS_LEFT | SS_NOPREFIX | SS_NOTIFY; break;
    case DialogControl::Kind::Button:
        windowClass = "BUTTON";
        style |= BS_PUSHBUTTON | WS_TABSTOP;
        break;
    }
    return CreateWindowExA(exStyle, windowClass, c.text.c_str(), style, c.left, c.top, c.width, c.height, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
}

}  // namespace

Win32DialogHost::Win32DialogHost() : impl_(std::make_unique<Impl>()) {}

Win32DialogHost::~Win32DialogHost() { close(); }

void Win32DialogHost::show(const DialogDesc& dialog, DialogEvents* events) {
    close();  // one dialog at a time
    HINSTANCE instance = GetModuleHandleA(nullptr);
    if (!registerDialogClass(instance)) return;

    // A fixed single border with a close box only. The description's size is
    // the area inside the border, as the Linux host lays it out, so that the
    // buttons along the bottom keep their places.
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    const DWORD exStyle = 0;
    RECT outer{0, 0, dialog.width, dialog.height};
    AdjustWindowRectEx(&outer, style, FALSE, exStyle);

    Impl& d = *impl_;
    HWND window = CreateWindowExA(exStyle, dialogClassName, dialog.caption.c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT,
                                  outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr, instance, &d);
    if (!window) return;
    d.window = window;
    d.events = events;

    HFONT guiFont = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    d.linkFont = makeLinkFont();
    int id = firstControlId;
    HWND firstFocus = nullptr;
    for (const auto& c : dialog.controls) {
        const bool tabStop = c.kind == DialogControl::Kind::TextBox || c.kind == DialogControl::Kind::Button;
        HWND control = makeControl(c, window, id, instance, tabStop && !firstFocus);
        if (control && tabStop && !firstFocus) firstFocus = control;
        ++id;
        const bool link = c.kind == DialogControl::Kind::LinkLabel;
        d.controls.push_back({c.name, link || c.kind == DialogControl::Kind::Button});
        if (!control) continue;
        HFONT font = link && d.linkFont ? d.linkFont : guiFont;
        SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        if (link) d.link = control;
        if (link || c.kind == DialogControl::Kind::Label) sizeToText(control, font, c.text);
    }

    d.icon = createIcon(decodeXpm(dialog.iconXpm));
    HICON icon = d.icon ? d.icon : LoadIconA(instance, MAKEINTRESOURCEA(1));
    if (icon) {
        SendMessageA(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
        SendMessageA(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    }

    if (events) events->onLoad(toHandle(window));
    if (d.window == window) {  // unless Load closed it
        ShowWindow(window, SW_SHOWNORMAL);
        UpdateWindow(window);
        // The keyboard starts on the first control in tab order, not on the frame.
        if (firstFocus) SendMessageA(window, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(firstFocus), TRUE);
    }
}

void Win32DialogHost::close() {
    if (impl_->window) DestroyWindow(impl_->window);  // WM_DESTROY clears our state
}

void Win32DialogHost::runUntilClosed() {
    MSG msg;
    while (impl_->window) {
        const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
        if (got == 0 || got == -1) break;  // asked to quit, or no queue to read
        if (!isDialogMessage(msg)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
}

bool Win32DialogHost::isDialogMessage(MSG& msg) { return impl_->window && IsDialogMessageA(impl_->window, &msg); }

}  // namespace platform::win32
