// The user's decimal separator, from the regional settings.
#include <windows.h>

#include "platform/UserLocale.h"

namespace platform {

std::string userDecimalSeparator() {
    char separator[8] = {};
    const int length = GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator, sizeof separator);
    return length > 1 ? std::string(separator) : std::string(".");
}

}  // namespace platform
