/*
 * Passes the text unchanged to the platform's shellExecute.
 */
#include "shell/ModShellExecute.h"

namespace sparks::shell {

void shellOpen(platform::Platform& p, const std::string& text) { p.shellExecute(text); }

}  // namespace sparks::shell
