// The shell's open: the address goes to its default handler (the verb left
// empty), with no owner window, no parameters and no working directory.
#include <windows.h>
#include <shellapi.h>

#include "platform/ShellOpen.h"

namespace platform {

void shellOpenAddress(const std::string& address) {
    if (address.empty()) return;
    ShellExecuteA(nullptr, nullptr, address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace platform
