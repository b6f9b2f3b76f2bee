#pragma once
// Where the running program's file lies, so that what is installed with it
// (its pages, its modules) can be found wherever it was installed.
#include <string>

namespace platform {

// The folder holding the running executable, links resolved, with no trailing
// separator; "" when it cannot be told.
std::string programDirectory();

}  // namespace platform
