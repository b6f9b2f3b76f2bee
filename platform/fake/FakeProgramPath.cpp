// Unit tests run no installed program: its folder is unknown.
#include "platform/ProgramPath.h"

namespace platform {

std::string programDirectory() { return ""; }

}  // namespace platform
