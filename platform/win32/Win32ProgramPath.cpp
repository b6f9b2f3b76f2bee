// The executable's folder, from the loader's own record of it.
#include <windows.h>

#include <vector>

#include "platform/ProgramPath.h"

namespace platform {

std::string programDirectory() {
    std::vector<char> path(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return "";
        if (length < path.size()) {
            const std::string file(path.data(), length);
            const auto separator = file.find_last_of("\\/");
            return separator == std::string::npos ? "" : file.substr(0, separator);
        }
        path.resize(path.size() * 2);  // cut short: try a longer buffer
    }
}

}  // namespace platform
