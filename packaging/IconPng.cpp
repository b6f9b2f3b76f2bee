// Build tool: writes the program's window icon (its XPM rows) as a PNG file,
// for the desktop's icon theme. Usage: sparks_icon_png <output.png>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "shell/SparksIcon.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Table-driven CRC-32 as PNG uses it. The complement on entry and exit lets an earlier result be
// passed back as crc to continue over more data.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// PNG stores its integers high byte first: 32 becomes 0, 0, 0, 32.
void putBig32(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// The length counts the data alone, while the CRC covers the type and the data but not the length.
// type must have at least four characters.
void chunk(Bytes& png, const char* type, const Bytes& data) {
    putBig32(png, static_cast<std::uint32_t>(data.size()));
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    putBig32(png, crc32(body.data(), body.size()));
}

// A zlib stream of stored (uncompressed) blocks: a 32 by 32 icon is small.
Bytes zlibStored(const Bytes& raw) {
    // The zlib header: deflate with a 32 KB window, and check bits that make 0x7801 a multiple of
    // 31.
    Bytes out{0x78, 0x01};
    std::size_t pos = 0;
    // The body runs at least once, so that empty input still gets the final block a deflate stream
    // needs.
    do {
        // A stored block's length field has 16 bits, hence the limit of 65535.
        const std::size_t length = std::min<std::size_t>(raw.size() - pos, 65535);
        const bool last = pos + length == raw.size();
        out.push_back(last ? 1 : 0);
        // The length goes low byte first, then its complement. A 32 by 32 icon has 32 * (1 + 32 *
        // 4) = 4128 bytes, 0x1020, written as 20 10 DF EF.
        out.push_back(static_cast<std::uint8_t>(length));
        out.push_back(static_cast<std::uint8_t>(length >> 8));
        out.push_back(static_cast<std::uint8_t>(~length));
        out.push_back(static_cast<std::uint8_t>(~length >> 8));
        out.insert(out.end(), raw.begin() + static_cast<long>(pos), raw.begin() + static_cast<long>(pos + length));
        pos += length;
    } while (pos < raw.size());
    // Adler-32 of the uncompressed bytes, which ends the zlib stream. Unlike the block lengths it
    // is stored high byte first.
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    putBig32(out, (b << 16) | a);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.png>\n", argv[0]);
        return 2;
    }
    const std::vector<std::string>& xpm = sparks::shell::sparksIconXpm();
    int width = 0, height = 0, colours = 0, perPixel = 0;
    std::istringstream(xpm.at(0)) >> width >> height >> colours >> perPixel;
    // The row count must match exactly, as the loops below index xpm by these numbers. A first row
    // that fails to parse leaves perPixel at 0 and is turned away here too.
    if (perPixel != 1 || colours < 0 || height < 0 ||
        xpm.size() != 1 + static_cast<std::size_t>(colours) + static_cast<std::size_t>(height)) {
        std::fprintf(stderr, "%s: unexpected icon layout\n", argv[0]);
        return 1;
    }
    // Palette rows read "<char>\tc <#RRGGBB | None>".
    std::map<char, std::array<std::uint8_t, 4>> palette;
    for (int i = 1; i <= colours; ++i) {
        const std::string& row = xpm[static_cast<std::size_t>(i)];
        const std::string value = row.substr(row.rfind(' ') + 1);
        // A value not in the #RRGGBB form, such as None, keeps this fully transparent black.
        std::array<std::uint8_t, 4> rgba{0, 0, 0, 0};
        if (value.size() == 7 && value[0] == '#') {
            // The casts keep the low byte of each shift: #FF8000 gives 255, 128, 0.
            const unsigned long rgb = std::stoul(value.substr(1), nullptr, 16);
            rgba = {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                    static_cast<std::uint8_t>(rgb), 255};
        }
        palette[row[0]] = rgba;
    }
    Bytes raw;
    for (int y = 0; y < height; ++y) {
        const std::string& row = xpm[1 + static_cast<std::size_t>(colours) + static_cast<std::size_t>(y)];
        raw.push_back(0);  // no filter
        for (int x = 0; x < width; ++x) {
            // A row shorter than width, or a character without a palette row, throws here and ends
            // the tool before the output is opened.
            const auto& rgba = palette.at(row.at(static_cast<std::size_t>(x)));
            raw.insert(raw.end(), rgba.begin(), rgba.end());
        }
    }
    Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    putBig32(header, static_cast<std::uint32_t>(width));
    putBig32(header, static_cast<std::uint32_t>(height));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter, no interlace
    // IHDR has to come first and IEND last.
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", zlibStored(raw));
    chunk(png, "IEND", {});
    std::FILE* f = std::fopen(argv[1], "wb");
    // fclose is checked as well, because buffered bytes may fail to reach the disk only when it
    // flushes them.
    if (!f || std::fwrite(png.data(), 1, png.size(), f) != png.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
