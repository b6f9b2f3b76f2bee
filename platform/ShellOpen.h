#pragma once
// Hands a web address or a document name to the desktop's default handler.
#include <string>

namespace platform {

// Returns at once; the handler runs on its own. Nothing is reported: an
// address that cannot be opened leaves everything as it was.
void shellOpenAddress(const std::string& address);

}  // namespace platform
