/*
 * Rounds first, then range-checks the rounded value in one shared template, so the integer cast is
 * reached only with a value that fits.
 */
#include "particles/Convert.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "platform/Report.h"

namespace sparks {
namespace {

template <typename Int>
Int saturate(double rounded, const char* what) {
    // Both bounds are exact as doubles for the 8, 16 and 32-bit types used here; a 64-bit maximum
    // would round up and let an overflowing value through.
    constexpr double lo = std::numeric_limits<Int>::min();
    constexpr double hi = std::numeric_limits<Int>::max();
    if (rounded >= lo && rounded <= hi) return static_cast<Int>(rounded);
#ifdef SPARKS_CHECKED_RANGES
    char line[96];
    std::snprintf(line, sizeof line, "sparks: %.17g is outside the %s range", rounded, what);
    platform::reportLine(line);
    std::abort();
#else
    (void)what;
    // Tested first because NaN fails the comparison below and would come out as the maximum.
    if (std::isnan(rounded)) return 0;
    return rounded < lo ? std::numeric_limits<Int>::min() : std::numeric_limits<Int>::max();
#endif
}

}  // namespace

// std::nearbyint rounds in the current mode, which the program never changes
// from round-to-nearest-even.
std::int16_t toInt16(double v) { return saturate<std::int16_t>(std::nearbyint(v), "16-bit"); }
std::int32_t toInt32(double v) { return saturate<std::int32_t>(std::nearbyint(v), "32-bit"); }
std::uint8_t toByte(double v) { return saturate<std::uint8_t>(std::nearbyint(v), "byte"); }

std::int16_t narrowInt16(std::int64_t v) { return saturate<std::int16_t>(static_cast<double>(v), "16-bit"); }

float toSingle(double v) {
    constexpr double top = std::numeric_limits<float>::max();
    // NaN fails both tests and stays NaN through the cast.
    if (v > top) return std::numeric_limits<float>::infinity();
    if (v < -top) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(v);
}

}  // namespace sparks
