/*
 * Turns a session's display settings into one file-name-safe key. sessionKey() prefers Wayland,
 * then X11, then a fixed word; the helpers first reduce different spellings of one display to the
 * same text.
 */
#include "idle/SessionKey.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace sparks::idle {
namespace {

std::string fileSafe(std::string text) {
    for (char& c : text)
        if (c == '/' || c == ':') c = '_';
    return text;
}

// "wayland-1" in /run/user/1000 gives "wayland_run_user_1000_wayland-1".
std::string waylandKey(const std::string& name, const char* runtimeDir) {
    // A relative name is a socket in XDG_RUNTIME_DIR, as libwayland finds it.
    std::string path = name.front() == '/' ? name : std::string(runtimeDir ? runtimeDir : "") + "/" + name;
    std::error_code error;
    // Resolves symbolic links; a path that can't be resolved is used as spelt, without an
    // exception.
    const std::filesystem::path resolved = std::filesystem::canonical(path, error);
    if (!error) path = resolved.string();
    return "wayland" + fileSafe(path);
}

// "[protocol/][host]:N[.S]"; an empty string when it is not such a name.
std::string x11Key(const std::string& name, const std::string& hostName) {
    // The last colon, as an IPv6 host has its own: "::1:0" splits into "::1" and "0".
    const auto colon = name.rfind(':');
    if (colon == std::string::npos) return "";
    std::string host = name.substr(0, colon);
    if (const auto slash = host.find('/'); slash != std::string::npos) host = host.substr(slash + 1);
    // "host::N" is DECnet's spelling.
    if (!host.empty() && host.back() == ':') host.pop_back();
    std::string rest = name.substr(colon + 1);
    const auto dot = rest.find('.');
    const std::string number = rest.substr(0, dot);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return "";
    if (dot != std::string::npos && rest.find_first_not_of("0123456789", dot + 1) != std::string::npos) return "";
    // Drops leading zeros, so ":01" and ":1" share a key.
    const std::string n = std::to_string(std::strtoul(number.c_str(), nullptr, 10));
    // The screen number is left out: ":1.0" gives "x11-1", "box:1.0" from elsewhere "x11-box-1".
    const bool local = host.empty() || host == "unix" || host == "localhost" || host == "127.0.0.1" || host == "::1" ||
                       (!hostName.empty() && (host == hostName || host.starts_with(hostName + ".")));
    return local ? "x11-" + n : "x11-" + fileSafe(host) + "-" + n;
}

}  // namespace

std::string sessionKey(const char* wayland, const char* x11, const char* runtimeDir, const std::string& hostName) {
    if (wayland && *wayland) return waylandKey(wayland, runtimeDir);
    if (x11 && *x11) {
        const std::string key = x11Key(x11, hostName);
        // A name that does not parse still gets its own key.
        return key.empty() ? "x11-" + fileSafe(x11) : key;
    }
    return "session";
}

}  // namespace sparks::idle
