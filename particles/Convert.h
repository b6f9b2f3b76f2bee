#pragma once
// Conversions from double to the program's fixed-width integers: nearest
// integer, ties to even, never truncation. A value outside the target's range
// (or NaN) is a fault: builds with SPARKS_CHECKED_RANGES report it and abort;
// other builds saturate at the nearest bound (NaN gives 0).
#include <cstdint>

namespace sparks {

std::int16_t toInt16(double v);
std::int32_t toInt32(double v);
std::uint8_t toByte(double v);
// Narrows a wider integer to 16 bits under the same rule.
std::int16_t narrowInt16(std::int64_t v);
// Narrows a double to single precision, saturating at +-infinity instead of
// leaving the float range.
float toSingle(double v);

}  // namespace sparks
