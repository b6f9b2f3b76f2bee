/*
 * Builds an icon from decoded pixels by giving Windows two bitmaps, one of colour with alpha and
 * one of transparency bits, then frees both and leaves the caller only the icon.
 */
#include "platform/win32/Win32Icon.h"

#include <cstring>
#include <vector>

namespace platform::win32 {

HICON createIcon(const XpmImage& image) {
    if (image.empty()) return nullptr;
    // The colour: a top-down 32-bit section whose alpha is the picture's.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = image.width;
    info.bmiHeader.biHeight = -image.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP colour = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!colour || !bits) return nullptr;
    // One copy is enough because 32-bit rows carry no padding; argb must hold exactly width times
    // height pixels.
    std::memcpy(bits, image.argb.data(), image.argb.size() * sizeof image.argb[0]);

    // The mask, one bit a pixel with rows padded to 16 bits: set where transparent.
    const int stride = (image.width + 15) / 16 * 2;
    std::vector<unsigned char> maskBits(static_cast<std::size_t>(stride) * static_cast<std::size_t>(image.height), 0);
    // The leftmost pixel is the highest bit of its byte. At width 17 a row takes 4 bytes, and x =
    // 10 sets 0x20 in the row's second byte.
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if ((image.argb[static_cast<std::size_t>(y * image.width + x)] >> 24) == 0)
                maskBits[static_cast<std::size_t>(y * stride + x / 8)] |= static_cast<unsigned char>(0x80 >> (x % 8));
    HBITMAP mask = CreateBitmap(image.width, image.height, 1, 1, maskBits.data());

    ICONINFO icon{};
    icon.fIcon = TRUE;
    icon.hbmMask = mask;
    icon.hbmColor = colour;
    HICON made = mask ? CreateIconIndirect(&icon) : nullptr;
    // CreateIconIndirect copies both bitmaps, so they are deleted here whether or not it
    // succeeded.
    if (mask) DeleteObject(mask);
    DeleteObject(colour);
    return made;
}

}  // namespace platform::win32
