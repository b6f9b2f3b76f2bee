#pragma once
// Plain values that cross the platform boundary.
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

using WindowHandle = std::int32_t;     // 0 = no window
using DeviceContext = std::int32_t;    // 0 = none
using GLContextHandle = std::int32_t;  // 0 = none
using WndProc = std::int32_t (*)(WindowHandle window, std::uint32_t msg, std::int32_t wParam, std::int32_t lParam);

// The pointer style that asks for a custom pointer; with no image set, the
// window keeps the default one.
constexpr int customPointer = 99;

// Window messages a procedure may see.
constexpr std::uint32_t WM_DESTROY = 0x0002;
constexpr std::uint32_t WM_SIZE = 0x0005;
constexpr std::uint32_t WM_PAINT = 0x000F;
constexpr std::uint32_t WM_CLOSE = 0x0010;

struct Rect {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct Size {
    int width = 0, height = 0;
};

// What the display knows of a drawing surface, for the one owner of the
// frame's pace (scene/FramePacer). Only facts of the display: no window system
// knows the frame counter's interval or the level-of-detail target.
struct DisplayTiming {
    int refreshMilliHz = 0;  // the refresh in mHz; 0 where the display tells none
    bool shown = true;       // the last frame handed over has reached the screen
    bool on = true;          // false while nobody can see it (display off or asleep, surface hidden)
    bool drawable = true;    // false where no GL context draws onto the surface
    // On the pacing clock: when the latest frame shown reached the screen, or,
    // where the display knows it ahead, will; 0 where the display tells none.
    std::int64_t shownAtMicros = 0;
};

// The classic 40-byte pixel format request.
constexpr std::uint32_t PFD_DOUBLEBUFFER = 0x01;
constexpr std::uint32_t PFD_DRAW_TO_WINDOW = 0x04;
constexpr std::uint32_t PFD_SUPPORT_OPENGL = 0x20;
constexpr std::uint8_t PFD_TYPE_RGBA = 0;
constexpr std::uint8_t PFD_MAIN_PLANE = 0;

struct PixelFormatDescriptor {
    std::uint16_t nSize = 0, nVersion = 0;
    std::uint32_t dwFlags = 0;
    std::uint8_t iPixelType = 0, cColorBits = 0;
    std::uint8_t cRedBits = 0, cRedShift = 0, cGreenBits = 0, cGreenShift = 0, cBlueBits = 0, cBlueShift = 0;
    std::uint8_t cAlphaBits = 0, cAlphaShift = 0;
    std::uint8_t cAccumBits = 0, cAccumRedBits = 0, cAccumGreenBits = 0, cAccumBlueBits = 0, cAccumAlphaBits = 0;
    std::uint8_t cDepthBits = 0, cStencilBits = 0, cAuxBuffers = 0;
    std::uint8_t iLayerType = 0, bReserved = 0;
    std::uint32_t dwLayerMask = 0, dwVisibleMask = 0, dwDamageMask = 0;
};

// A fixed-size dialog described as data; geometry in pixels.
struct DialogControl {
    enum class Kind { TextBox, Label, LinkLabel, Button };
    Kind kind = Kind::Label;
    std::string name;  // the control's name, reported back on a click
    std::string text;
    int left = 0, top = 0, width = 0, height = 0;
};

struct DialogDesc {
    std::string caption;
    int width = 0, height = 0;  // outer size
    std::vector<DialogControl> controls;
    std::vector<std::string> iconXpm;  // the window icon as XPM rows
};

class DialogEvents {
public:
    virtual ~DialogEvents() = default;
    virtual void onLoad(WindowHandle /*dialog*/) {}
    virtual void onClick(const std::string& /*control*/) {}
};

}  // namespace platform
