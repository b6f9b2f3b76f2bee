#pragma once
// The about dialog shown in configure mode: credits, the version, a link to
// the home page, Help and Close. The saver has no settings to configure.
#include <string>

#include "platform/Platform.h"

namespace sparks::shell {

// Set when the program is built, or else the pages installed with it.
std::string helpPageAddress();  // opened by Help
std::string homePageAddress();  // opened by the link label

// Shows the dialog modeless and returns; closing it is left to the dialog.
void showConfiguration(platform::Platform& p);

}  // namespace sparks::shell
