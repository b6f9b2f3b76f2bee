// A test's touchscreen on KWin, through its fake-input protocol (which KWin
// grants to any client with KWIN_WAYLAND_NO_PERMISSION_CHECKS=1). Commands on
// stdin, one a line:
//   tap X Y     a touch down at (X, Y) of the desktop and up again, each its own frame
//   down X Y    a touch down alone
//   up          the touch down lifted
// It answers "ready" once the compositor has the client, "ok" once a command
// has reached it; it ends when stdin does.
#include <wayland-client.h>

#include <cstdio>
#include <cstring>

#include "fake-input-client-protocol.h"

namespace {

org_kde_kwin_fake_input* fakeInput = nullptr;

void global(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 2)
        fakeInput = static_cast<org_kde_kwin_fake_input*>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 2));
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
        std::fprintf(stderr, "fake_touch: no Wayland compositor\n");
        return 1;
    }
    wl_registry_add_listener(wl_display_get_registry(display), &listener, nullptr);
    wl_display_roundtrip(display);
    if (!fakeInput) {
        std::fprintf(stderr, "fake_touch: the compositor offers no fake input (version 2)\n");
        return 1;
    }
    org_kde_kwin_fake_input_authenticate(fakeInput, "sparks tests", "touches for the saver's tests");
    if (!answer(display, "ready")) return 1;
    constexpr uint32_t id = 1;
    char line[128];
    while (std::fgets(line, sizeof line, stdin)) {
        double x = 0, y = 0;
        const bool tap = std::sscanf(line, "tap %lf %lf", &x, &y) == 2;
        if (tap || std::sscanf(line, "down %lf %lf", &x, &y) == 2) {
            org_kde_kwin_fake_input_touch_down(fakeInput, id, wl_fixed_from_double(x), wl_fixed_from_double(y));
            org_kde_kwin_fake_input_touch_frame(fakeInput);
        }
        if (tap || std::strncmp(line, "up", 2) == 0) {
            org_kde_kwin_fake_input_touch_up(fakeInput, id);
            org_kde_kwin_fake_input_touch_frame(fakeInput);
        } else if (!tap && std::strncmp(line, "down", 4) != 0) {
            std::fprintf(stderr, "fake_touch: cannot read '%s'\n", line);
            return 2;
        }
        if (!answer(display, "ok")) return 1;
    }
    org_kde_kwin_fake_input_destroy(fakeInput);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}
