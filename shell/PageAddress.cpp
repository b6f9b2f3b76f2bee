#include "shell/PageAddress.h"

#include <filesystem>
#include <string_view>
#include <system_error>

namespace sparks::shell {

std::string fileAddress(const std::string& absolutePath) {
    static const char digits[] = "0123456789ABCDEF";
    std::string address = "file://";
    std::size_t start = 0;
    // A drive letter (C:/...) stands after a third slash, its colon kept.
    if (absolutePath.size() >= 2 && absolutePath[1] == ':' &&
        ((absolutePath[0] >= 'A' && absolutePath[0] <= 'Z') || (absolutePath[0] >= 'a' && absolutePath[0] <= 'z'))) {
        address += '/';
        address += absolutePath.substr(0, 2);
        start = 2;
    }
    for (const char c : std::string_view(absolutePath).substr(start)) {
        // Made unsigned because a negative char would give a wrong index into digits below.
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (plain || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            address += c;
        } else {
            address += '%';
            address += digits[byte >> 4];
            address += digits[byte & 0xF];
        }
    }
    return address;
}

std::string pageAddress(const PageLocations& where, const std::string& programDirectory, const std::string& page) {
    if (!where.setting.empty()) return where.setting;
    namespace fs = std::filesystem;
    if (programDirectory.empty())
        return fileAddress((fs::path(where.lastResort) / page).lexically_normal().generic_string());
    const fs::path program(programDirectory);
    const fs::path installed = (program / where.installedFolder / page).lexically_normal();
    const fs::path built = (program / where.buildFolder / page).lexically_normal();
    // With an error code is_regular_file does not throw, so a folder that cannot be read simply
    // counts as not holding the page.
    std::error_code ignored;
    for (const fs::path& candidate : {installed, built})
        if (fs::is_regular_file(candidate, ignored)) return fileAddress(candidate.generic_string());
    // The function may be unset, and calling an empty std::function would throw.
    const std::string carried = where.carriedFolder ? where.carriedFolder() : "";
    if (!carried.empty()) {
        const fs::path copy = (fs::path(carried) / page).lexically_normal();
        if (fs::is_regular_file(copy, ignored)) return fileAddress(copy.generic_string());
    }
    return fileAddress(installed.generic_string());
}

}  // namespace sparks::shell
