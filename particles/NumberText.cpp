#include "particles/NumberText.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdio>

namespace sparks {
namespace {

std::string userDecimalSeparator() {
    locale_t user = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
    if (user == static_cast<locale_t>(0)) return ".";
    const char* radix = nl_langinfo_l(RADIXCHAR, user);
    std::string sep = (radix && *radix) ? radix : ".";
    freelocale(user);
    return sep;
}

std::string cFormat(double value) {
    // Format in the C locale for this thread only, whatever the process uses.
    static locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
    locale_t old = uselocale(cLocale);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", value);
    uselocale(old);
    return buf;
}

}  // namespace

std::string numberText(double value) {
    if (value == 0) return "0";  // also folds -0 into 0
    std::string text = cFormat(value);
    const auto dot = text.find('.');
    if (dot != std::string::npos) {
        static const std::string sep = userDecimalSeparator();
        text.replace(dot, 1, sep);
    }
    return text;
}

}  // namespace sparks
