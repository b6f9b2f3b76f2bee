// glibc's heap settings for a program that draws with Mesa's software GL.
// Mesa allocates and frees its per-draw blocks at every point-size change;
// with glibc's defaults the freed top of the heap goes back to the kernel
// each time and the next draw faults the same pages in again, which costs
// far more than the drawing. Keeping what was freed makes those blocks free
// to reuse.
//
// Start-up faults in the driver's structures and a full-screen depth buffer
// page by page; backing the first stretch of the heap with huge pages (where
// the kernel allows them on request) turns thousands of faults into a few.
// docs/performance.md (sections 1 and 2) has the figures.
#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

#include "platform/Startup.h"

namespace platform {
namespace {

constexpr std::size_t KiB = 1024;
constexpr std::size_t MiB = 1024 * KiB;
constexpr std::uintptr_t hugePage = 2 * MiB;

// Asks for huge pages on the heap's next `bytes`, before anything touches them.
void adviseHugePagesOnHeapTop(std::size_t bytes) {
    void* block = std::malloc(bytes);
    if (!block) return;
    const auto from = (reinterpret_cast<std::uintptr_t>(block) + hugePage - 1) & ~(hugePage - 1);
    const auto to = (reinterpret_cast<std::uintptr_t>(block) + bytes) & ~(hugePage - 1);
    // An address rounded to a page boundary: the cast is the point, not a loss.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);  // a hint: failure changes nothing
    std::free(block);  // back to the top of the heap, which is never trimmed
}

}  // namespace

void tuneHeapForGl() {
    // Well above what a frame frees even at the most particles, so the heap
    // is never trimmed while drawing; docs/performance.md gives the figures
    // behind this value and what it costs.
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
    // Blocks up to glibc's largest threshold, a full-screen buffer among
    // them, come from the heap rather than from mappings of their own.
    mallopt(M_MMAP_THRESHOLD, 32 * MiB);
    adviseHugePagesOnHeapTop(32 * MiB - 64 * KiB);
}

}  // namespace platform
