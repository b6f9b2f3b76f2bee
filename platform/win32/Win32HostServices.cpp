// Services the saver asks of its host: the password change, opening
// addresses, and the dialogs.
#include "platform/ShellOpen.h"
#include "platform/win32/Win32Platform.h"
#include "platform/win32/Win32State.h"

namespace platform::win32 {

// mpr.dll exported the screen-saver password change on the systems that had
// one; where it is missing there is nothing to change, and the answer is 0.
std::int32_t Win32Platform::changePassword(const std::string& provider, WindowHandle owner, std::int32_t reserved1,
                                           std::int32_t reserved2) {
    using PwdChangePassword = DWORD(WINAPI*)(LPCSTR, HWND, DWORD, DWORD);
    HMODULE mpr = LoadLibraryA("mpr.dll");
    if (!mpr) return 0;
    const FARPROC found = GetProcAddress(mpr, "PwdChangePasswordA");
    if (!found) return 0;
    // Through void(*)(), the cast that says "any function type" without a warning.
    const auto change = reinterpret_cast<PwdChangePassword>(reinterpret_cast<void (*)()>(found));
    return static_cast<std::int32_t>(
        change(provider.c_str(), toHwnd(owner), static_cast<DWORD>(reserved1), static_cast<DWORD>(reserved2)));
}

void Win32Platform::shellExecute(const std::string& address) { shellOpenAddress(address); }

void Win32Platform::showDialog(const DialogDesc& dialog, DialogEvents* events) { s_->dialogs.show(dialog, events); }

void Win32Platform::closeDialog() { s_->dialogs.close(); }

void Win32Platform::runUntilDialogsClosed() { s_->dialogs.runUntilClosed(); }

}  // namespace platform::win32
