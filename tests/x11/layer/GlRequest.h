#pragma once
// The GL window the X11 layer's tests ask for: RGBA, double-buffered, with
// depth, in the pixel-format terms the platform interface speaks.
#include "platform/Types.h"

namespace sparks::testing {

inline platform::PixelFormatDescriptor rgbaDoubleBuffered() {
    platform::PixelFormatDescriptor pfd;
    pfd.nSize = 40;
    pfd.nVersion = 1;
    pfd.dwFlags = platform::PFD_DRAW_TO_WINDOW | platform::PFD_SUPPORT_OPENGL | platform::PFD_DOUBLEBUFFER;
    pfd.iPixelType = platform::PFD_TYPE_RGBA;
    pfd.cColorBits = 24;
    pfd.cDepthBits = 24;
    return pfd;
}

}  // namespace sparks::testing
