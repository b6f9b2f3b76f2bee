#include "shell/SparksIcon.h"

#include <iterator>

namespace sparks::shell {
namespace {
// The picture's one source, which the build also makes into the desktop's
// PNG and the Windows icon. XPM is C: its rows are an array of strings.
#include "packaging/sparks.xpm"
}  // namespace

const std::vector<std::string>& sparksIconXpm() {
    static const std::vector<std::string> rows(std::begin(sparks_xpm), std::end(sparks_xpm));
    return rows;
}

}  // namespace sparks::shell
