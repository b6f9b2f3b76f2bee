// The shell's open: the address goes to its default handler (the verb left
// empty), with no owner window, no parameters and no working directory.
// Where the shell cannot open it (a missing page, no program for the kind of
// address), the user is told so: Help that does nothing would look broken.
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "platform/ShellOpen.h"

namespace platform {
namespace {

std::string reason(INT_PTR result) {
    switch (result) {
    case 0:
    case SE_ERR_OOM: return "out of memory";
    case SE_ERR_FNF:
    case SE_ERR_PNF: return "the file is not there";
    case SE_ERR_ACCESSDENIED:
    case SE_ERR_SHARE: return "access is denied";
    case SE_ERR_NOASSOC:
    case SE_ERR_ASSOCINCOMPLETE: return "no program is set to open it";
    default: return "error " + std::to_string(result);
    }
}

}  // namespace

void shellOpenAddress(const std::string& address) {
    if (address.empty()) return;
    const auto result =
        reinterpret_cast<INT_PTR>(ShellExecuteA(nullptr, nullptr, address.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (result > 32) return;
    const std::string text = "Sparks cannot open this page:\n" + address + "\n(" + reason(result) + ")";
    // Above the about dialog, which is topmost itself.
    MessageBoxA(nullptr, text.c_str(), "Sparks", MB_OK | MB_ICONWARNING | MB_TOPMOST | MB_SETFOREGROUND);
}

}  // namespace platform
