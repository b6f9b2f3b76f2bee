#pragma once
#include <string_view>

namespace sparks {

// Reads the number at the start of text the forgiving way: blanks, tabs and
// line feeds are skipped wherever they stand; an optional sign, digits, a
// decimal point with fraction digits and an exponent are taken; "&H" and "&O"
// introduce hexadecimal and octal numbers; reading stops at the first
// character that cannot continue the number. Text without digits reads as 0.
double readLenientNumber(std::string_view text);

}  // namespace sparks
