#pragma once
// Icons made from pixels.
#include <windows.h>

#include "platform/win32/XpmImage.h"

namespace platform::win32 {

// An icon of the picture's size with its transparency; nullptr for an empty
// image. The caller destroys it (DestroyIcon).
HICON createIcon(const XpmImage& image);

}  // namespace platform::win32
