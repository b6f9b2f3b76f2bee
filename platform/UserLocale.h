#pragma once
// The user's number format, as the host system keeps it.
#include <string>

namespace platform {

// The decimal separator of the user's locale ("." when none is set). The
// process's own locale is left alone.
std::string userDecimalSeparator();

}  // namespace platform
