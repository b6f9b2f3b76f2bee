// Pointer shapes and the hide/show display counter. X has no "hidden"
// pointer, so hiding defines an empty 1x1 cursor on every window of ours.
#include <X11/cursorfont.h>

#include <iterator>

#include "platform/x11/X11Platform.h"
#include "platform/x11/X11State.h"

namespace platform::x11 {
namespace {

// Font cursors for the standard pointer styles, indexed by style; 0 = the default.
constexpr unsigned kStyleShapes[] = {
    0,                       // 0 default
    XC_left_ptr,             // 1 arrow
    XC_crosshair,            // 2 cross
    XC_xterm,                // 3 I-beam
    XC_icon,                 // 4 icon
    XC_fleur,                // 5 size
    XC_bottom_left_corner,   // 6 size NE-SW
    XC_sb_v_double_arrow,    // 7 size N-S
    XC_bottom_right_corner,  // 8 size NW-SE
    XC_sb_h_double_arrow,    // 9 size W-E
    XC_sb_up_arrow,          // 10 up arrow
    XC_watch,                // 11 hourglass
    XC_circle,               // 12 no drop
    XC_watch,                // 13 arrow and hourglass
    XC_question_arrow,       // 14 arrow and question mark
    XC_fleur,                // 15 size all
};

Cursor blankCursor(X11State& s) {
    if (s.blankCursor == None) {
        static const char zero = 0;
        // From data, because a fresh pixmap's contents are undefined.
        Pixmap empty = XCreateBitmapFromData(s.display, s.root, &zero, 1, 1);
        XColor black{};
        s.blankCursor = XCreatePixmapCursor(s.display, empty, empty, &black, &black, 0, 0);
        XFreePixmap(s.display, empty);
    }
    return s.blankCursor;
}

}  // namespace

void applyCursor(X11State& s, Window w, const WindowRecord& r) {
    if (s.cursorCount < 0) XDefineCursor(s.display, w, blankCursor(s));
    else if (r.pointer != None) XDefineCursor(s.display, w, r.pointer);
    else XUndefineCursor(s.display, w);
}

void releaseCursors(X11State& s) {
    if (s.blankCursor != None) XFreeCursor(s.display, s.blankCursor);
    s.blankCursor = None;
    for (auto& [shape, cursor] : s.fontCursors) XFreeCursor(s.display, cursor);
    s.fontCursors.clear();
}

int X11Platform::showCursor(bool show) {
    X11State& s = *s_;
    const bool wasHidden = s.cursorCount < 0;
    s.cursorCount += show ? 1 : -1;
    if (s.display && !s.lost && wasHidden != (s.cursorCount < 0)) {
        for (const auto& [w, r] : s.windows)
            if (!r.dead) applyCursor(s, w, r);
        XFlush(s.display);
    }
    return s.cursorCount;
}

void X11Platform::setPointerStyle(WindowHandle w, int style) {
    X11State& s = *s_;
    WindowRecord* r = s.live(w);
    if (!r || style == customPointer) return;
    const bool known = style >= 0 && style < static_cast<int>(std::size(kStyleShapes));
    const unsigned shape = known ? kStyleShapes[style] : 0;
    r->pointer = None;
    if (shape != 0) {
        Cursor& cursor = s.fontCursors[shape];
        if (cursor == None) cursor = XCreateFontCursor(s.display, shape);
        r->pointer = cursor;
    }
    applyCursor(s, toWindow(w), *r);
    XFlush(s.display);
}

}  // namespace platform::x11
