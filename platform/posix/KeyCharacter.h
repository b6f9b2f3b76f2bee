#pragma once
// Which key presses type a character, decided the way the classic host's
// message translation does, from the key's symbol and the modifiers held.
// XKB keysyms are X keysyms, so the X11 and the Wayland layer share it. Plain
// integer types, so it can be checked without a display.
#include <optional>

namespace platform::posix {

// keysym: the keysym the key gives with the modifiers applied (shift level
// and group); control: whether Ctrl is held. The character typed,
// or nothing: printable characters of every script, Backspace (8), Tab (9),
// Return (13) and Escape (27), and with Ctrl a Latin letter gives 1 to 26.
// Delete, Insert, cursor, function and modifier keys, dead keys and every
// other control character type nothing.
std::optional<char32_t> keyCharacter(unsigned long keysym, bool control);

// Whether releasing this pointer button counts as releasing a mouse button:
// X reports each wheel notch as a press and release of button 4 to 7, which
// the classic host reports as wheel movement instead.
bool isButtonRelease(unsigned int button);

}  // namespace platform::posix
