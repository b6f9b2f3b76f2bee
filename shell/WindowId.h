#pragma once
// The one reading of a window named in text: after the classic "/P" and "/A"
// switches, and in the Linux hosts' options (--window-id, XSCREENSAVER_WINDOW).
#include <string_view>

#include "platform/Types.h"

namespace sparks::shell {

struct WindowText {
    // The text read as a number the lenient way (LenientNumber.h), "0x" and a
    // hex digit read as hexadecimal, rounded to nearest (ties to even); 0 for
    // a value outside the signed 32-bit range.
    platform::WindowHandle handle = 0;
    // The text is a window id exactly as X programs print it: decimal digits,
    // or "0x" and hex digits, with nothing around them.
    bool plain = false;
};

WindowText readWindowText(std::string_view text);

}  // namespace sparks::shell
