// glibc's heap settings for a program that draws with Mesa's software GL.
// Mesa allocates and frees its per-draw blocks at every point-size change;
// with glibc's defaults the freed top of the heap goes back to the kernel
// each time and the next draw faults the same pages in again, which costs
// far more than the drawing. Keeping what was freed (and taking a little more
// each time the heap grows) makes those blocks free to reuse.
#include <malloc.h>

#include "platform/x11/X11Platform.h"

namespace platform::x11 {

void tuneHeapForGl() {
    // Well above what a frame frees even at the most particles, so the heap
    // is never trimmed while drawing; docs/performance.md gives the figures
    // behind this value and what it costs.
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
}

}  // namespace platform::x11
