// Mesa's software GL asks the X server for its window's geometry with
// XGetGeometry and reads the answer even when the call failed, so a window
// destroyed by someone else (a preview host closing) hands it stack garbage
// as a size: it then clears buffers of gigabytes and a frame can take
// seconds. Ours wraps the library's call and makes a failure read as a
// 0 x 0 window. The program exports it (see CMakeLists.txt), so the GL
// library's call comes here.
#include <X11/Xlib.h>
#include <dlfcn.h>

extern "C" Status XGetGeometry(Display* display, Drawable drawable, Window* root, int* x, int* y, unsigned int* width,
                               unsigned int* height, unsigned int* border, unsigned int* depth) {
    using Real =
        Status (*)(Display*, Drawable, Window*, int*, int*, unsigned int*, unsigned int*, unsigned int*, unsigned int*);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "XGetGeometry"));
    const Status status = real ? real(display, drawable, root, x, y, width, height, border, depth) : 0;
    if (status == 0) {
        *root = None;
        *x = *y = 0;
        *width = *height = *border = *depth = 0;
    }
    return status;
}

namespace platform::x11 {
// Referenced from X11Gl.cpp so that the linker always takes this file in.
void geometryGuardLinked() {}
}  // namespace platform::x11
