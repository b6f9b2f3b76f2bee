#pragma once
// A line for the user on stderr, for the code above the window-system layers
// and the display-free core ("sparks: ..." as it stands). On Linux it goes
// through the one writer there (posix/Report.h), which never waits for stderr;
// Windows runs the program without a console and writes nothing.
#include <string_view>

namespace platform {

void reportLine(std::string_view line);

}  // namespace platform
