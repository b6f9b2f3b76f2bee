#pragma once
// Hands a web address or a document name to the desktop's default handler.
#include <string>

namespace platform {

// Returns at once; the handler runs on its own. On Windows, where the shell
// answers at once, an address it cannot open is shown to the user in a
// message box; elsewhere it leaves everything as it was.
void shellOpenAddress(const std::string& address);

}  // namespace platform
