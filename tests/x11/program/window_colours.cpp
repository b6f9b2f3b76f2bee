// For scripts: prints how many pixels of an X window are lit (neither black
// nor white) and in how many distinct colours. Usage: window_colours <id>
#include <cstdio>
#include <cstdlib>

#include "tests/x11/program/Harness.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <window id, decimal or 0x hex>\n", argv[0]);
        return 2;
    }
    const Window window = std::strtoul(argv[1], nullptr, 0);
    harness::XSession x;
    const harness::XSession::Colours seen = x.colours(window);
    std::printf("%d %d\n", seen.lit, seen.distinct);
    return 0;
}
