// Which key presses type a character: the keysym the key gives, with the
// modifiers held, against the classic host's rule.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <optional>

#include "platform/posix/KeyCharacter.h"

namespace {

using platform::posix::isButtonRelease;
using platform::posix::keyCharacter;

constexpr std::optional<char32_t> none = std::nullopt;

TEST(KeyCharacter, PrintableCharactersOfEveryScriptAndTheTypingControls) {
    const struct {
        unsigned long keysym;
        unsigned int state;
        std::optional<char32_t> character;
    } cases[] = {
        // Latin-1, as the C locale knew it already
        {XK_a, 0, U'a'},
        {XK_A, ShiftMask, U'A'},
        {XK_A, LockMask, U'A'},
        {XK_5, 0, U'5'},
        {XK_space, 0, U' '},
        {XK_eacute, 0, U'é'},
        {XK_ssharp, Mod2Mask, U'ß'},
        {XK_KP_1, Mod2Mask, U'1'},
        {XK_KP_Add, 0, U'+'},
        // every other script, from the legacy keysym blocks
        {XK_scaron, 0, U'š'},
        {XK_Cyrillic_a, 0, U'а'},
        {XK_Cyrillic_YA, ShiftMask, U'Я'},
        {XK_Greek_alpha, 0, U'α'},
        {XK_Greek_OMEGA, ShiftMask, U'Ω'},
        {XK_hebrew_aleph, 0, U'א'},
        {XK_Arabic_alef, 0, U'ا'},
        {XK_Thai_kokai, 0, U'ก'},
        {XK_kana_A, 0, U'ア'},
        {XK_EuroSign, Mod5Mask, U'€'},  // AltGr+E on many layouts
        // and from the keysyms that carry a Unicode code point
        {0x1000430, 0, U'а'},
        {0x100263A, 0, U'☺'},
        // the control characters a key types
        {XK_BackSpace, 0, 8},
        {XK_Tab, 0, 9},
        {XK_ISO_Left_Tab, ShiftMask, 9},
        {XK_Return, 0, 13},
        {XK_KP_Enter, 0, 13},
        {XK_Escape, 0, 27},
        // Ctrl with a Latin letter types 1 to 26, with anything else nothing
        {XK_a, ControlMask, 1},
        {XK_c, ControlMask, 3},
        {XK_Z, ControlMask | ShiftMask, 26},
        {XK_Escape, ControlMask, 27},
        {XK_5, ControlMask, none},
        {XK_space, ControlMask, none},
        {XK_Cyrillic_a, ControlMask, none},
        {XK_eacute, ControlMask, none},
        // keys that type nothing
        {XK_Delete, 0, none},
        {XK_KP_Delete, 0, none},
        {XK_Insert, 0, none},
        {XK_Left, 0, none},
        {XK_Home, 0, none},
        {XK_KP_Begin, 0, none},
        {XK_F1, 0, none},
        {XK_F12, ShiftMask, none},
        {XK_Shift_L, 0, none},
        {XK_Control_R, ControlMask, none},
        {XK_Alt_L, 0, none},
        {XK_Super_L, 0, none},
        {XK_Meta_L, 0, none},
        {XK_ISO_Level3_Shift, 0, none},
        {XK_Caps_Lock, 0, none},
        {XK_Num_Lock, 0, none},
        {XK_Pause, 0, none},
        {XK_Print, 0, none},
        {XK_Menu, 0, none},
        {XK_dead_acute, 0, none},
        {XK_Linefeed, 0, none},
        {NoSymbol, 0, none},
        {0x100007F, 0, none},  // Delete and a C1 control by code point
        {0x1000085, 0, none},
    };
    for (const auto& c : cases) {
        const char* name = XKeysymToString(c.keysym);
        EXPECT_EQ(keyCharacter(c.keysym, (c.state & ControlMask) != 0), c.character)
            << (name ? name : "keysym") << " " << std::hex << c.keysym << " state " << c.state;
    }
}

TEST(KeyCharacter, WheelNotchesAreNotButtonReleases) {
    for (unsigned button : {1u, 2u, 3u, 8u, 9u}) EXPECT_TRUE(isButtonRelease(button)) << button;
    for (unsigned button : {4u, 5u, 6u, 7u}) EXPECT_FALSE(isButtonRelease(button)) << button;
}

}  // namespace
