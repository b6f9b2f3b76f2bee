// Reading window properties, which the whole layer needs.
#include "platform/x11/X11State.h"

namespace platform::x11 {

bool readProperty(Display* d, Window w, Atom property, Atom type, std::string* bytes, std::vector<long>* longs) {
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length is in 32-bit units; this asks for the whole property.
    const long wholeProperty = 1L << 24;
    if (XGetWindowProperty(d, w, property, 0, wholeProperty, False, type, &actualType, &format, &count, &after,
                           &data) != Success)
        return false;
    bool ok = actualType != None && (type == AnyPropertyType || actualType == type);
    if (ok && bytes) {
        ok = format == 8;
        if (ok) bytes->assign(reinterpret_cast<const char*>(data), count);
    }
    if (ok && longs) {
        ok = format == 32;  // Xlib hands format-32 data back as longs
        if (ok) longs->assign(reinterpret_cast<const long*>(data), reinterpret_cast<const long*>(data) + count);
    }
    if (data) XFree(data);
    return ok;
}

}  // namespace platform::x11
