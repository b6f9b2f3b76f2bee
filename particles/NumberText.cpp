/*
 * Formats a double independently of any locale, then swaps in the user's decimal separator.
 */
#include "particles/NumberText.h"

#include <charconv>

#include "platform/UserLocale.h"

namespace sparks {

std::string numberText(double value) {
    if (value == 0) return "0";  // also folds -0 into 0
    // %.15g, in no locale at all.
    char buf[64];
    const auto written = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    std::string text(buf, written.ptr);
    const auto dot = text.find('.');
    if (dot != std::string::npos) {
        // Fetched at the first value that has a point, then kept for the run.
        static const std::string sep = platform::userDecimalSeparator();
        text.replace(dot, 1, sep);
    }
    return text;
}

}  // namespace sparks
