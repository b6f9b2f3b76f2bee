// A test's keyboard, pointer and touchscreen on KWin, through its fake-input
// protocol (which KWin grants without asking when started with
// KWIN_WAYLAND_NO_PERMISSION_CHECKS=1). Commands on stdin, one a line:
//   key CODE        an evdev key code pressed and released
//   keys CODE...    pressed in order, released in reverse (a chord: Alt+Tab)
//   at X Y          the pointer to (X, Y) of the desktop
//   click CODE      an evdev button pressed and released (272 the left one)
//   tap X Y         a touch down and up at (X, Y)
//   down X Y        a touch down alone at (X, Y), held until "up"
//   up              the touch held down lifted
// It answers "ready" once bound and "ok" once a command has reached the
// compositor; it ends when stdin does.
#include <wayland-client.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "fake-input-client-protocol.h"

namespace {

org_kde_kwin_fake_input* input = nullptr;

void global(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4)
        input = static_cast<org_kde_kwin_fake_input*>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4));
}

void globalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener listener = {global, globalRemove};

bool answer(wl_display* display, const char* text) {
    if (wl_display_roundtrip(display) < 0) return false;
    std::printf("%s\n", text);
    std::fflush(stdout);
    return true;
}

constexpr uint32_t released = 0;
constexpr uint32_t pressed = 1;
// One finger: a tap, or a touch held down and lifted later.
constexpr uint32_t touchId = 0;

void touchDown(double x, double y) {
    org_kde_kwin_fake_input_touch_down(input, touchId, wl_fixed_from_double(x), wl_fixed_from_double(y));
    org_kde_kwin_fake_input_touch_frame(input);
}

void touchUp() {
    org_kde_kwin_fake_input_touch_up(input, touchId);
    org_kde_kwin_fake_input_touch_frame(input);
}

}  // namespace

int main() {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "fake_input: no Wayland compositor\n");
        return 1;
    }
    wl_registry_add_listener(wl_display_get_registry(display), &listener, nullptr);
    wl_display_roundtrip(display);
    if (!input) {
        std::fprintf(stderr, "fake_input: the compositor offers no org_kde_kwin_fake_input version 4\n");
        return 1;
    }
    org_kde_kwin_fake_input_authenticate(input, "sparks tests", "input for the desktop tests");
    if (!answer(display, "ready")) return 1;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, stdin)) {
        std::istringstream words(buffer);
        std::string command;
        words >> command;
        if (command == "key" || command == "keys") {
            std::vector<uint32_t> codes;
            uint32_t code = 0;
            while (words >> code) codes.push_back(code);
            if (codes.empty()) break;
            for (uint32_t c : codes) {
                org_kde_kwin_fake_input_keyboard_key(input, c, pressed);
                wl_display_roundtrip(display);
            }
            for (auto c = codes.rbegin(); c != codes.rend(); ++c) {
                org_kde_kwin_fake_input_keyboard_key(input, *c, released);
                wl_display_roundtrip(display);
            }
        } else if (command == "at") {
            double x = 0, y = 0;
            if (!(words >> x >> y)) break;
            org_kde_kwin_fake_input_pointer_motion_absolute(input, wl_fixed_from_double(x), wl_fixed_from_double(y));
        } else if (command == "click") {
            uint32_t code = 0;
            if (!(words >> code)) break;
            org_kde_kwin_fake_input_button(input, code, pressed);
            wl_display_roundtrip(display);
            org_kde_kwin_fake_input_button(input, code, released);
        } else if (command == "tap" || command == "down") {
            double x = 0, y = 0;
            if (!(words >> x >> y)) break;
            touchDown(x, y);
            if (command == "tap") {
                wl_display_roundtrip(display);
                touchUp();
            }
        } else if (command == "up") {
            touchUp();
        } else {
            break;
        }
        if (!answer(display, "ok")) return 1;
    }
    if (!std::feof(stdin)) {
        std::fprintf(stderr, "fake_input: cannot read '%s'\n", buffer);
        return 2;
    }
    wl_display_disconnect(display);
    return 0;
}
