#pragma once
// Opens a web address or a document with whatever the desktop chooses.
#include <string>

#include "platform/Platform.h"

namespace sparks::shell {

// Failures are not reported: the caller carries on as if it had worked.
void shellOpen(platform::Platform& p, const std::string& text);

}  // namespace sparks::shell
