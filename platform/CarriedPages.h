#pragma once
// The about dialog's pages as the program itself carries them, for a program
// that may be copied on its own, without the pages installed beside it.
#include <string>

namespace platform {

// A folder holding the program's own copy of its pages, written out there on
// the first call; "" when the program carries none or they cannot be written.
std::string carriedPagesFolder();

}  // namespace platform
