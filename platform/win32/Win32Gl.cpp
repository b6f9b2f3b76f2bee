// GL through GDI and WGL. A device context id is the HDC's own value (GDI
// keeps it within 32 bits); the table keeps the full handle and the window it
// belongs to. GL contexts are small ids into a table.
#include <iterator>

#include "platform/win32/Win32Platform.h"
#include "platform/win32/Win32State.h"

#include <GL/gl.h>

namespace platform::win32 {
namespace {

HDC nativeDC(Win32State& s, DeviceContext dc) {
    if (!dc) return nullptr;
    auto it = s.deviceContexts.find(dc);
    return it != s.deviceContexts.end() ? it->second.dc : reinterpret_cast<HDC>(static_cast<std::intptr_t>(dc));
}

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

}  // namespace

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
    s_->deviceContexts[id] = DeviceContextRecord{dc, window};
    return id;
}

int Win32Platform::choosePixelFormat(DeviceContext dc, const PixelFormatDescriptor& pfd) {
    HDC native = nativeDC(*s_, dc);
    if (!native) return 0;
    const PIXELFORMATDESCRIPTOR request = nativeFormat(pfd);
    return ChoosePixelFormat(native, &request);
}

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
    const GLContextHandle id = s_->nextGlContext++;
    s_->glContexts[id] = context;
    return id;
}

bool Win32Platform::makeCurrent(DeviceContext dc, GLContextHandle context) {
    if (context == 0) return wglMakeCurrent(nullptr, nullptr) != FALSE;
    auto it = s_->glContexts.find(context);
    if (it == s_->glContexts.end()) return false;
    return wglMakeCurrent(nativeDC(*s_, dc), it->second) != FALSE;
}

bool Win32Platform::deleteContext(GLContextHandle context) {
    auto it = s_->glContexts.find(context);
    if (it == s_->glContexts.end()) return false;  // never made: nothing to delete
    const bool deleted = wglDeleteContext(it->second) != FALSE;
    s_->glContexts.erase(it);
    return deleted;
}

void Win32Platform::keepFrameBack(DeviceContext dc) {
    if (nativeDC(*s_, dc)) glFlush();
}

DisplayTiming Win32Platform::displayTiming(DeviceContext dc) {
    DisplayTiming timing;
    timing.drawable = nativeDC(*s_, dc) != nullptr;
    return timing;
}

bool Win32Platform::swapBuffers(DeviceContext dc) {
    HDC native = nativeDC(*s_, dc);
    return native && SwapBuffers(native) != FALSE;
}

}  // namespace platform::win32
