// The executable's folder, from the kernel's own link to it.
#include <unistd.h>

#include <climits>

#include "platform/CarriedPages.h"
#include "platform/ProgramPath.h"

namespace platform {

std::string programDirectory() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return "";
    const std::string file(path, static_cast<std::size_t>(length));
    const auto slash = file.rfind('/');
    return slash == std::string::npos ? "" : file.substr(0, slash == 0 ? 1 : slash);
}

// The Linux program's pages are installed with it; it carries no copy.
std::string carriedPagesFolder() { return ""; }

}  // namespace platform
