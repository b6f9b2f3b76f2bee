#include "shell/ModShellExecute.h"

namespace shell {

void shellOpen(platform::Platform& p, const std::string& text) { p.shellExecute(text); }

}  // namespace shell
