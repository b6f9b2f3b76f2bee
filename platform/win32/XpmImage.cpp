/*
 * Turns the text rows of an XPM picture into 32-bit ARGB pixels. decodeXpm reads four numbers from
 * the first row, fills a map from pixel key to colour with the help of paletteColour and
 * parseColour, then looks up the pixels' keys in that map. Nothing is kept between calls, and a
 * failed check returns an empty image, not a partial one.
 */
#include "platform/win32/XpmImage.h"

#include <cctype>
#include <map>
#include <sstream>

namespace platform::win32 {
namespace {

bool parseColour(const std::string& text, std::uint32_t& argb) {
    if (text == "None" || text == "none") {
        argb = 0;
        return true;
    }
    if (text.size() != 4 && text.size() != 7) return false;
    if (text[0] != '#') return false;
    for (std::size_t i = 1; i < text.size(); ++i)
        if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
    // Cannot throw: the checks above leave exactly 3 or 6 hex digits.
    const unsigned long value = std::stoul(text.substr(1), nullptr, 16);
    if (text.size() == 7) {
        argb = 0xFF000000u | static_cast<std::uint32_t>(value);
    } else {  // #RGB: each digit doubled
        // "#F80" splits into 15, 8 and 0, which become FF, 88 and 00: 0xFFFF8800.
        const std::uint32_t r = (value >> 8) & 0xF, g = (value >> 4) & 0xF, b = value & 0xF;
        argb = 0xFF000000u | (r * 0x11) << 16 | (g * 0x11) << 8 | (b * 0x11);
    }
    return true;
}

// The colour of the "c" (colour display) key among a palette entry's words.
bool paletteColour(const std::string& words, std::uint32_t& argb) {
    std::istringstream in(words);
    std::string key, value;
    // Words are read in pairs, so "m white c #FF0000" skips the first pair and parses the second.
    while (in >> key >> value)
        if (key == "c") return parseColour(value, argb);
    return false;
}

}  // namespace

XpmImage decodeXpm(const std::vector<std::string>& rows) {
    if (rows.empty()) return {};
    std::istringstream values(rows[0]);
    int width = 0, height = 0, colours = 0, perPixel = 0;
    if (!(values >> width >> height >> colours >> perPixel)) return {};
    if (width <= 0 || height <= 0 || colours <= 0 || perPixel <= 0 || width > 1024 || height > 1024) return {};
    // The exact count keeps the row indexes below in range: 2 colours and a height of 16 need 19
    // rows.
    if (rows.size() != 1 + static_cast<std::size_t>(colours) + static_cast<std::size_t>(height)) return {};

    std::map<std::string, std::uint32_t> palette;
    for (int i = 0; i < colours; ++i) {
        const std::string& entry = rows[1 + static_cast<std::size_t>(i)];
        if (entry.size() <= static_cast<std::size_t>(perPixel)) return {};
        std::uint32_t argb = 0;
        if (!paletteColour(entry.substr(static_cast<std::size_t>(perPixel)), argb)) return {};
        // The key is cut by length, so a blank can be part of it; a repeated key takes the later
        // colour.
        palette[entry.substr(0, static_cast<std::size_t>(perPixel))] = argb;
    }

    XpmImage image;
    image.width = width;
    image.height = height;
    image.argb.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        const std::string& row = rows[1 + static_cast<std::size_t>(colours) + static_cast<std::size_t>(y)];
        if (row.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(perPixel)) return {};
        for (int x = 0; x < width; ++x) {
            auto it =
                palette.find(row.substr(static_cast<std::size_t>(x * perPixel), static_cast<std::size_t>(perPixel)));
            if (it == palette.end()) return {};
            image.argb.push_back(it->second);
        }
    }
    return image;
}

}  // namespace platform::win32
