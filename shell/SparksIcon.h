#pragma once
// The program's icon: a starburst on a night sky, 32 by 32 pixels in 16
// colours, as the rows of an XPM picture (packaging/sparks.xpm). Windows of
// the program share it.
#include <string>
#include <vector>

namespace sparks::shell {

const std::vector<std::string>& sparksIconXpm();

}  // namespace sparks::shell
