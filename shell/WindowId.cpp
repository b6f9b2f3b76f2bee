#include "shell/WindowId.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "shell/LenientNumber.h"

namespace sparks::shell {
namespace {

bool hexPrefix(std::string_view s) { return s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'); }

bool plainId(std::string_view text) {
    const bool hex = hexPrefix(text);
    const std::string_view digits = hex ? text.substr(2) : text;
    return !digits.empty() && std::all_of(digits.begin(), digits.end(), [hex](char c) {
        const auto u = static_cast<unsigned char>(c);
        return hex ? std::isxdigit(u) != 0 : std::isdigit(u) != 0;
    });
}

// X programs print window ids as "0x" hex, which the lenient reading would
// take for 0 followed by other text; they are read as hexadecimal instead.
double readNumber(std::string_view text) {
    std::string compact;
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\n') compact += c;
    if (hexPrefix(compact) && std::isxdigit(static_cast<unsigned char>(compact[2])))
        return readLenientNumber("&H" + compact.substr(2));
    return readLenientNumber(text);
}

}  // namespace

WindowText readWindowText(std::string_view text) {
    const double rounded = std::nearbyint(readNumber(text));
    const bool inRange =
        rounded >= std::numeric_limits<std::int32_t>::min() && rounded <= std::numeric_limits<std::int32_t>::max();
    return {inRange ? static_cast<platform::WindowHandle>(rounded) : 0, plainId(text)};
}

}  // namespace sparks::shell
