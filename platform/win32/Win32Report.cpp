// The program runs without a console on Windows: its lines for the user
// (platform/Report.h) go nowhere.
#include "platform/Report.h"

void platform::reportLine(std::string_view) {}
