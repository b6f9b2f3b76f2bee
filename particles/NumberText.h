#pragma once
#include <string>

namespace sparks {

// The text of a double as the status line shows it: at most 15 significant
// digits, no trailing zeros or separator, a 0 before the separator below 1,
// and the decimal separator of the user's locale, as the platform reports it.
// The process-wide locale is left alone.
std::string numberText(double value);

}  // namespace sparks
