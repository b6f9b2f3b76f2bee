// The user's decimal separator, from the LC_NUMERIC locale of the environment.
#include <langinfo.h>
#include <locale.h>

#include "platform/UserLocale.h"

namespace platform {

std::string userDecimalSeparator() {
    locale_t user = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
    if (user == static_cast<locale_t>(0)) return ".";
    const char* radix = nl_langinfo_l(RADIXCHAR, user);
    std::string separator = (radix && *radix) ? radix : ".";
    freelocale(user);
    return separator;
}

}  // namespace platform
