// Unit tests run no installed program: its folder is unknown.
#include "platform/CarriedPages.h"
#include "platform/ProgramPath.h"

namespace platform {

std::string programDirectory() { return ""; }

std::string carriedPagesFolder() { return ""; }

}  // namespace platform
