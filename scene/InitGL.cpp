/*
 * Chooses a pixel format for a device context, creates a GL context on it and keeps the handle in
 * a global, which shutdownGL later deletes.
 */
#include "scene/InitGL.h"

namespace sparks {

platform::GLContextHandle glContext = 0;

platform::PixelFormatDescriptor scenePixelFormat() {
    platform::PixelFormatDescriptor pfd;
    pfd.nSize = 40;
    pfd.nVersion = 1;
    pfd.dwFlags = platform::PFD_DRAW_TO_WINDOW | platform::PFD_SUPPORT_OPENGL | platform::PFD_DOUBLEBUFFER;
    pfd.iPixelType = platform::PFD_TYPE_RGBA;
    pfd.cColorBits = 16;
    pfd.cAlphaBits = 16;
    pfd.cDepthBits = 24;
    pfd.iLayerType = platform::PFD_MAIN_PLANE;
    return pfd;
}

void initGL(platform::Platform& platform, platform::DeviceContext dc) {
    const platform::PixelFormatDescriptor pfd = scenePixelFormat();
    const int format = platform.choosePixelFormat(dc, pfd);
    // On this early return glContext keeps its old value, 0 on a first call.
    if (format == 0) return;
    platform.setPixelFormat(dc, format, pfd);
    glContext = platform.createContext(dc);
    platform.makeCurrent(dc, glContext);
}

void shutdownGL(platform::Platform& platform) {
    // Unbinds the context first, so that it is not current here when it is deleted.
    platform.makeCurrent(0, 0);
    platform.deleteContext(glContext);
}

}  // namespace sparks
