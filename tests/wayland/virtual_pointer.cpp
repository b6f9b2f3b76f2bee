// A test's pointer on a wlroots compositor that has no input devices: it makes
// a virtual pointer on the default seat, so the seat has a pointer, and moves
// it as told on stdin, one command a line:
//   move N        N small relative moves, each its own frame
//   at X Y W H    to (X, Y) of a W x H layout
// It answers "ready" once the pointer exists and "ok" once a command has
// reached the compositor; it ends when stdin does.
#include <wayland-client.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace {

zwlr_virtual_pointer_manager_v1* manager = nullptr;
wl_seat* seat = nullptr;

void global(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
        manager = static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
    else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !seat)
        seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
}

void globalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener listener = {global, globalRemove};

bool answer(wl_display* display, const char* text) {
    if (wl_display_roundtrip(display) < 0) return false;
    std::printf("%s\n", text);
    std::fflush(stdout);
    return true;
}

}  // namespace

int main() {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "virtual_pointer: no Wayland compositor\n");
        return 1;
    }
    wl_registry_add_listener(wl_display_get_registry(display), &listener, nullptr);
    wl_display_roundtrip(display);
    if (!manager) {
        std::fprintf(stderr, "virtual_pointer: the compositor has no virtual pointers\n");
        return 1;
    }
    zwlr_virtual_pointer_v1* pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(manager, seat);
    if (!answer(display, "ready")) return 1;
    uint32_t time = 1;
    char line[128];
    while (std::fgets(line, sizeof line, stdin)) {
        unsigned x = 0, y = 0, w = 0, h = 0;
        int count = 0;
        if (std::sscanf(line, "move %d", &count) == 1) {
            for (int i = 0; i < count; ++i) {
                zwlr_virtual_pointer_v1_motion(pointer, time++, wl_fixed_from_int(i % 2 ? -2 : 2), 0);
                zwlr_virtual_pointer_v1_frame(pointer);
            }
        } else if (std::sscanf(line, "at %u %u %u %u", &x, &y, &w, &h) == 4) {
            zwlr_virtual_pointer_v1_motion_absolute(pointer, time++, x, y, w, h);
            zwlr_virtual_pointer_v1_frame(pointer);
        } else {
            std::fprintf(stderr, "virtual_pointer: cannot read '%s'\n", line);
            return 2;
        }
        if (!answer(display, "ok")) return 1;
    }
    zwlr_virtual_pointer_v1_destroy(pointer);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}
