#pragma once
// The pixels of an XPM picture given as its rows (values, palette, pixels),
// the form in which dialog descriptions carry their icon.
#include <cstdint>
#include <string>
#include <vector>

namespace platform::win32 {

struct XpmImage {
    int width = 0, height = 0;
    std::vector<std::uint32_t> argb;  // row by row from the top; alpha 0 = transparent
    bool empty() const { return argb.empty(); }
};

// Colours as "#RGB", "#RRGGBB" or "None". A picture that does not hold
// together (a short row, an unknown key or colour) gives an empty image.
XpmImage decodeXpm(const std::vector<std::string>& rows);

}  // namespace platform::win32
