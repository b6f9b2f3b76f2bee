// GL through GDI and WGL. A device context id is the HDC's own value (GDI
// keeps it within 32 bits); the table keeps the full handle and the window it
// belongs to. GL contexts are small ids into a table.
#include <cstring>
#include <iterator>

#include "platform/win32/Win32Platform.h"
#include "platform/win32/Win32State.h"

#include <GL/gl.h>

namespace platform::win32 {
namespace {

// An id the table holds gives the full handle getDC stored; an id it lacks is turned back into a
// handle by its value alone. Id 0 gives null, which the callers below treat as failure.
HDC nativeDC(Win32State& s, DeviceContext dc) {
    if (!dc) return nullptr;
    auto it = s.deviceContexts.find(dc);
    return it != s.deviceContexts.end() ? it->second.dc : reinterpret_cast<HDC>(static_cast<std::intptr_t>(dc));
}

// GDI reads its own structure, so the request is copied field by field. nSize and nVersion are
// passed on as they come, so the caller must have filled them in.
PIXELFORMATDESCRIPTOR nativeFormat(const PixelFormatDescriptor& p) {
    PIXELFORMATDESCRIPTOR n{};
    n.nSize = p.nSize;
    n.nVersion = p.nVersion;
    n.dwFlags = p.dwFlags;
    n.iPixelType = p.iPixelType;
    n.cColorBits = p.cColorBits;
    n.cRedBits = p.cRedBits;
    n.cRedShift = p.cRedShift;
    n.cGreenBits = p.cGreenBits;
    n.cGreenShift = p.cGreenShift;
    n.cBlueBits = p.cBlueBits;
    n.cBlueShift = p.cBlueShift;
    n.cAlphaBits = p.cAlphaBits;
    n.cAlphaShift = p.cAlphaShift;
    n.cAccumBits = p.cAccumBits;
    n.cAccumRedBits = p.cAccumRedBits;
    n.cAccumGreenBits = p.cAccumGreenBits;
    n.cAccumBlueBits = p.cAccumBlueBits;
    n.cAccumAlphaBits = p.cAccumAlphaBits;
    n.cDepthBits = p.cDepthBits;
    n.cStencilBits = p.cStencilBits;
    n.cAuxBuffers = p.cAuxBuffers;
    n.iLayerType = p.iLayerType;
    n.bReserved = p.bReserved;
    n.dwLayerMask = p.dwLayerMask;
    n.dwVisibleMask = p.dwVisibleMask;
    n.dwDamageMask = p.dwDamageMask;
    return n;
}

// A WGL or GL function by name; nullptr where the driver has none (some
// answer 1, 2, 3 or -1 for "none").
template <typename Function>
Function glFunction(const char* name) {
    const PROC found = wglGetProcAddress(name);
    const auto value = reinterpret_cast<std::intptr_t>(found);
    if (value >= -1 && value <= 3) return nullptr;
    // Through void(*)(), the cast that says "any function type" without a warning.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(found));
}

// Whether a blank-separated list names the extension, as a whole word.
bool listsExtension(const char* list, const char* name) {
    if (!list) return false;
    const std::size_t length = std::strlen(name);
    for (const char* at = std::strstr(list, name); at; at = std::strstr(at + 1, name)) {
        const bool starts = at == list || at[-1] == ' ';
        const bool ends = at[length] == ' ' || at[length] == '\0';
        if (starts && ends) return true;
    }
    return false;
}

bool offersSwapControl(HDC dc) {
    using ExtensionsOfDC = const char*(WINAPI*)(HDC);
    using Extensions = const char*(WINAPI*)();
    constexpr const char* swapControl = "WGL_EXT_swap_control";
    if (const auto ofDC = glFunction<ExtensionsOfDC>("wglGetExtensionsStringARB"))
        if (listsExtension(ofDC(dc), swapControl)) return true;
    if (const auto all = glFunction<Extensions>("wglGetExtensionsStringEXT"))
        if (listsExtension(all(), swapControl)) return true;
    // Older drivers list their WGL extensions with GL's.
    return listsExtension(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)), swapControl);
}

// At most one frame reaches the screen each refresh, none torn: the swap
// waits for the refresh wherever the driver lets us ask, whatever its
// default. Asked of the context just made current.
void swapOncePerRefresh(HDC dc) {
    using SwapInterval = BOOL(WINAPI*)(int);
    if (!offersSwapControl(dc)) return;
    if (const auto setInterval = glFunction<SwapInterval>("wglSwapIntervalEXT")) setInterval(1);
}

}  // namespace

// Called on WM_NCDESTROY, so that the table keeps no handle of a destroyed window. GL contexts
// made on that window stay in their own table until deleteContext or the platform's destructor.
void forgetDeviceContextsOf(Win32State& s, HWND window) {
    std::erase_if(s.deviceContexts, [window](const auto& entry) { return entry.second.window == window; });
}

DeviceContext Win32Platform::getDC(WindowHandle w) {
    HWND window = toHwnd(w);
    if (!w || !IsWindow(window)) return 0;
    // Our windows own their device context (CS_OWNDC), so it stays valid
    // without being released, for as long as the window lives.
    HDC dc = GetDC(window);
    if (!dc) return 0;
    const auto id = static_cast<DeviceContext>(reinterpret_cast<std::intptr_t>(dc));
    // With an owned context, asking again for the same window yields the same handle, so this
    // overwrites the entry instead of adding one.
    s_->deviceContexts[id] = DeviceContextRecord{dc, window};
    return id;
}

// The index returned is meant for setPixelFormat, which must succeed before createContext can.
// Formats count from 1, so 0 means failure.
int Win32Platform::choosePixelFormat(DeviceContext dc, const PixelFormatDescriptor& pfd) {
    HDC native = nativeDC(*s_, dc);
    if (!native) return 0;
    const PIXELFORMATDESCRIPTOR request = nativeFormat(pfd);
    return ChoosePixelFormat(native, &request);
}

// Windows lets a window's pixel format be set only once, so a different choice later needs a new
// window.
bool Win32Platform::setPixelFormat(DeviceContext dc, int format, const PixelFormatDescriptor& pfd) {
    HDC native = nativeDC(*s_, dc);
    if (!native) return false;
    const PIXELFORMATDESCRIPTOR request = nativeFormat(pfd);
    return SetPixelFormat(native, format, &request) != FALSE;
}

GLContextHandle Win32Platform::createContext(DeviceContext dc) {
    HDC native = nativeDC(*s_, dc);
    if (!native) return 0;
    HGLRC context = wglCreateContext(native);
    if (!context) return 0;
    // The counter only moves forward, so the id of a deleted context is not handed to a later one.
    const GLContextHandle id = s_->nextGlContext++;
    s_->glContexts[id] = context;
    return id;
}

bool Win32Platform::makeCurrent(DeviceContext dc, GLContextHandle context) {
    Win32State& s = *s_;
    if (context == 0) {
        const bool released = wglMakeCurrent(nullptr, nullptr) != FALSE;
        if (released) s.currentDC = nullptr;
        return released;
    }
    auto it = s.glContexts.find(context);
    if (it == s.glContexts.end()) return false;
    HDC native = nativeDC(s, dc);
    if (wglMakeCurrent(native, it->second) == FALSE) return false;
    s.currentDC = native;
    swapOncePerRefresh(native);
    return true;
}

bool Win32Platform::deleteContext(GLContextHandle context) {
    auto it = s_->glContexts.find(context);
    if (it == s_->glContexts.end()) return false;                       // never made: nothing to delete
    if (wglGetCurrentContext() == it->second) s_->currentDC = nullptr;  // deleting it releases it
    const bool deleted = wglDeleteContext(it->second) != FALSE;
    s_->glContexts.erase(it);
    return deleted;
}

void Win32Platform::keepFrameBack(DeviceContext dc) {
    HDC native = nativeDC(*s_, dc);
    if (native && native == s_->currentDC) glFlush();
}

DisplayTiming Win32Platform::displayTiming(DeviceContext dc) {
    Win32State& s = *s_;
    HDC native = nativeDC(s, dc);
    DisplayTiming timing;
    timing.refreshMilliHz = refreshMilliHz(s);
    timing.shown = lastFrameShown(s);
    timing.shownAtMicros = s.display.shownAtMicros;
    timing.drawable = native && native == s.currentDC;
    // Nobody sees a surface that is hidden, or whose window is minimised.
    auto it = s.deviceContexts.find(dc);
    HWND window = it != s.deviceContexts.end() ? it->second.window : nullptr;
    const bool visible = !window || (IsWindowVisible(window) && !IsIconic(GetAncestor(window, GA_ROOT)));
    timing.on = s.display.on && visible;
    return timing;
}

bool Win32Platform::swapBuffers(DeviceContext dc) {
    HDC native = nativeDC(*s_, dc);
    if (!native || SwapBuffers(native) == FALSE) return false;
    noteFrameHandedOver(*s_);
    return true;
}

}  // namespace platform::win32
