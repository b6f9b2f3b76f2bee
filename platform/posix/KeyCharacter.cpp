// Keysym to character with xkbcommon's tables, which know every script's
// keysyms (the legacy blocks and the 0x01000000 Unicode range) without a
// locale, so the C locale types Cyrillic, Greek or the euro sign too.
#include "platform/posix/KeyCharacter.h"

#include <xkbcommon/xkbcommon.h>

namespace platform::posix {
namespace {

constexpr char32_t kBackspace = 8, kTab = 9, kReturn = 13, kEscape = 27;

bool isTypedControl(char32_t c) { return c == kBackspace || c == kTab || c == kReturn || c == kEscape; }

bool isLatinLetter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }

// C0 and C1 controls and Delete are not printable.
bool isPrintable(char32_t c) { return c >= 0x20 && !(c >= 0x7F && c < 0xA0); }

}  // namespace

std::optional<char32_t> keyCharacter(unsigned long keysym, bool control) {
    // Shift+Tab gives ISO_Left_Tab on most layouts; it still types a Tab.
    const char32_t c = keysym == XKB_KEY_ISO_Left_Tab ? kTab : xkb_keysym_to_utf32(static_cast<xkb_keysym_t>(keysym));
    if (c == 0) return std::nullopt;
    if (isTypedControl(c)) return c;
    if (control) {
        if (isLatinLetter(c)) return c & 0x1F;
        return std::nullopt;
    }
    if (isPrintable(c)) return c;
    return std::nullopt;
}

bool isButtonRelease(unsigned int button) { return button < 4 || button > 7; }

}  // namespace platform::posix
