#pragma once
// The about dialog shown in configure mode: credits, the version, a link to
// the home page, Help and Close. The saver has no settings to configure.
#include "platform/Platform.h"

namespace sparks::shell {

// Fixed when the program is built.
extern const char* const helpPageAddress;  // opened by Help
extern const char* const homePageAddress;  // opened by the link label

// Shows the dialog modeless and returns; closing it is left to the dialog.
void showConfiguration(platform::Platform& p);

}  // namespace sparks::shell
