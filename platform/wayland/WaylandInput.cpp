// Input from the seats, with the same rules as on X11: a key that types a
// character (decided from its symbol, as there), a released pointer button
// (the wheel is not a button here), and pointer movement. A touch lifted
// counts as a released button, as X11 and Windows make of a touch; Wayland
// leaves touches as touches, and only some compositors make pointer events
// of them for a client that takes none. A seat's keyboard
// and pointer are taken afresh whenever its capabilities bring them back.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/wayland/WaylandState.h"
#include "platform/posix/KeyCharacter.h"

namespace platform::wayland {
namespace {

WindowEvents* eventsOf(WaylandState& s, WindowHandle w) { return s.eventsOf(s.live(w)); }

void dropKeymap(Seat& seat) {
    if (seat.keyState) xkb_state_unref(seat.keyState);
    if (seat.keymap) xkb_keymap_unref(seat.keymap);
    seat.keyState = nullptr;
    seat.keymap = nullptr;
}

// The old keymap goes first, so after an unknown format, a failed mapping or a failed compile
// there is no key state: key() then still reports presses and releases, but no characters.
void keymap(void* data, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size) {
    auto& seat = *static_cast<Seat*>(data);
    dropKeymap(seat);
    if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && seat.state->xkb && size > 0) {
        void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (text != MAP_FAILED) {
            // The text ends with a NUL within `size`; read only up to it.
            seat.keymap = xkb_keymap_new_from_buffer(seat.state->xkb, static_cast<const char*>(text),
                                                     strnlen(static_cast<const char*>(text), size),
                                                     XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
            munmap(text, size);
        }
        if (seat.keymap) seat.keyState = xkb_state_new(seat.keymap);
    }
    // The descriptor came with the event and is ours to close on every path; otherwise each keymap
    // sent would leak one.
    close(fd);
}

void keyboardEnter(void* data, wl_keyboard*, uint32_t, wl_surface* surface, wl_array*) {
    auto& seat = *static_cast<Seat*>(data);
    seat.keyboardFocus = seat.state->topLevelOf(surface);
    seat.keyboardSurface = seat.keyboardFocus ? surface : nullptr;
    if (!seat.keyboardFocus) return;
    seat.state->keyboardHeld = true;
    seat.state->focusWindow = seat.keyboardFocus;
}

void keyboardLeave(void* data, wl_keyboard*, uint32_t, wl_surface* surface) {
    auto& seat = *static_cast<Seat*>(data);
    if (surface != seat.keyboardSurface) return;
    seat.keyboardFocus = 0;
    seat.keyboardSurface = nullptr;
    focusMayBeLost(*seat.state);
}

void key(void* data, wl_keyboard*, uint32_t, uint32_t, uint32_t keyCode, uint32_t pressed) {
    auto& seat = *static_cast<Seat*>(data);
    WaylandState& s = *seat.state;
    const WindowHandle w = seat.keyboardFocus;
    WindowEvents* events = eventsOf(s, w);
    if (!events) return;
    const int xkbCode = static_cast<int>(keyCode + 8);  // evdev codes are 8 below XKB's
    if (pressed != WL_KEYBOARD_KEY_STATE_PRESSED) {
        events->onKeyUp(xkbCode);
        return;
    }
    events->onKeyDown(xkbCode);
    // onKeyDown may have closed the window, so its events are looked up again before a character
    // is sent.
    if (!seat.keyState || !(events = eventsOf(s, w))) return;
    const xkb_keysym_t keysym = xkb_state_key_get_one_sym(seat.keyState, keyCode + 8);
    // The call gives -1 where the keymap has no such modifier, hence the test for more than 0.
    const bool control = xkb_state_mod_name_is_active(seat.keyState, XKB_MOD_NAME_CTRL, XKB_STATE_MODS_EFFECTIVE) > 0;
    // The same rule as under X11 decides which keys type a character.
    const std::optional<char32_t> character = posix::keyCharacter(keysym, control);
    if (character) events->onKeyPress(static_cast<int>(*character));
}

// The compositor works out the modifiers; key() never updates the state itself. Without this,
// Shift and Control would have no effect on the symbols it reads. The group is passed as the
// locked layout.
void modifiers(void* data, wl_keyboard*, uint32_t, uint32_t depressed, uint32_t latched, uint32_t locked,
               uint32_t group) {
    auto& seat = *static_cast<Seat*>(data);
    if (seat.keyState) xkb_state_update_mask(seat.keyState, depressed, latched, locked, 0, 0, group);
}

// Repeating a held key is left to the client in Wayland, and nothing here does it: a held key
// gives one onKeyDown. The function must exist all the same, since libwayland aborts on an event
// whose listener entry is null.
void repeatInfo(void*, wl_keyboard*, int32_t, int32_t) {}

const wl_keyboard_listener keyboardListener = {keymap, keyboardEnter, keyboardLeave, key, modifiers, repeatInfo};

// A null surface hides the cursor. The compositor heeds the request only with the serial of the
// pointer's latest enter event.
void hideOn(WaylandState& s, Seat& seat, uint32_t serial) {
    if (s.cursorCount < 0 && seat.pointer) wl_pointer_set_cursor(seat.pointer, serial, nullptr, 0, 0);
}

void pointerEnter(void* data, wl_pointer*, uint32_t serial, wl_surface* surface, wl_fixed_t, wl_fixed_t) {
    auto& seat = *static_cast<Seat*>(data);
    seat.pointerFocus = seat.state->topLevelOf(surface);
    seat.pointerSurface = seat.pointerFocus ? surface : nullptr;
    seat.enterSerial = serial;
    if (seat.pointerFocus) hideOn(*seat.state, seat, serial);
}

void pointerLeave(void* data, wl_pointer*, uint32_t, wl_surface* surface) {
    auto& seat = *static_cast<Seat*>(data);
    if (surface != seat.pointerSurface) return;
    seat.pointerFocus = 0;
    seat.pointerSurface = nullptr;
}

void motion(void* data, wl_pointer*, uint32_t, wl_fixed_t, wl_fixed_t) {
    auto& seat = *static_cast<Seat*>(data);
    if (WindowEvents* events = eventsOf(*seat.state, seat.pointerFocus)) events->onMouseMove();
}

// Whichever button it is, only its release is reported; the press is dropped.
void button(void* data, wl_pointer*, uint32_t, uint32_t, uint32_t, uint32_t state) {
    auto& seat = *static_cast<Seat*>(data);
    if (state != WL_POINTER_BUTTON_STATE_RELEASED) return;
    if (WindowEvents* events = eventsOf(*seat.state, seat.pointerFocus)) events->onMouseUp();
}

// Wheel and grouping events are accepted and ignored, with an entry for each so that none is null
// in the listener.
void axis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {}
void frame(void*, wl_pointer*) {}
void axisSource(void*, wl_pointer*, uint32_t) {}
void axisStop(void*, wl_pointer*, uint32_t, uint32_t) {}
void axisDiscrete(void*, wl_pointer*, uint32_t, int32_t) {}
void axisValue120(void*, wl_pointer*, uint32_t, int32_t) {}

const wl_pointer_listener pointerListener = {pointerEnter, pointerLeave, motion,   button,       axis,
                                             frame,        axisSource,   axisStop, axisDiscrete, axisValue120};

void touchDown(void* data, wl_touch*, uint32_t, uint32_t, wl_surface* surface, int32_t id, wl_fixed_t, wl_fixed_t) {
    auto& seat = *static_cast<Seat*>(data);
    if (const WindowHandle w = seat.state->topLevelOf(surface)) seat.touches[id] = w;
}

void touchUp(void* data, wl_touch*, uint32_t, uint32_t, int32_t id) {
    auto& seat = *static_cast<Seat*>(data);
    const auto found = seat.touches.find(id);
    if (found == seat.touches.end()) return;
    const WindowHandle w = found->second;
    seat.touches.erase(found);
    if (WindowEvents* events = eventsOf(*seat.state, w)) events->onMouseUp();
}

// The compositor took the touches for itself (a gesture): none is lifted on us.
void touchCancel(void* data, wl_touch*) { static_cast<Seat*>(data)->touches.clear(); }

void touchMotion(void*, wl_touch*, uint32_t, int32_t, wl_fixed_t, wl_fixed_t) {}
void touchFrame(void*, wl_touch*) {}
void touchShape(void*, wl_touch*, int32_t, wl_fixed_t, wl_fixed_t) {}
void touchOrientation(void*, wl_touch*, int32_t, wl_fixed_t) {}

const wl_touch_listener touchListener = {touchDown,   touchUp,    touchMotion,     touchFrame,
                                         touchCancel, touchShape, touchOrientation};

void releaseTouch(Seat& seat) {
    if (!seat.touch) return;
    if (wl_touch_get_version(seat.touch) >= WL_TOUCH_RELEASE_SINCE_VERSION) wl_touch_release(seat.touch);
    else wl_touch_destroy(seat.touch);
    seat.touch = nullptr;
    seat.touches.clear();
}

void releaseKeyboard(Seat& seat) {
    if (!seat.keyboard) return;
    if (wl_keyboard_get_version(seat.keyboard) >= WL_KEYBOARD_RELEASE_SINCE_VERSION) wl_keyboard_release(seat.keyboard);
    else wl_keyboard_destroy(seat.keyboard);
    seat.keyboard = nullptr;
    seat.keyboardFocus = 0;
    seat.keyboardSurface = nullptr;
    dropKeymap(seat);
}

void releasePointer(Seat& seat) {
    if (!seat.pointer) return;
    if (wl_pointer_get_version(seat.pointer) >= WL_POINTER_RELEASE_SINCE_VERSION) wl_pointer_release(seat.pointer);
    else wl_pointer_destroy(seat.pointer);
    seat.pointer = nullptr;
    seat.pointerFocus = 0;
    seat.pointerSurface = nullptr;
}

void capabilities(void* data, wl_seat* wlSeat, uint32_t caps) {
    auto& seat = *static_cast<Seat*>(data);
    const bool keyboard = caps & WL_SEAT_CAPABILITY_KEYBOARD;
    const bool pointer = caps & WL_SEAT_CAPABILITY_POINTER;
    if (keyboard && !seat.keyboard) {
        seat.keyboard = wl_seat_get_keyboard(wlSeat);
        wl_keyboard_add_listener(seat.keyboard, &keyboardListener, &seat);
    } else if (!keyboard) {
        releaseKeyboard(seat);
    }
    if (pointer && !seat.pointer) {
        seat.pointer = wl_seat_get_pointer(wlSeat);
        wl_pointer_add_listener(seat.pointer, &pointerListener, &seat);
    } else if (!pointer) {
        releasePointer(seat);
    }
    const bool touch = caps & WL_SEAT_CAPABILITY_TOUCH;
    if (touch && !seat.touch) {
        seat.touch = wl_seat_get_touch(wlSeat);
        wl_touch_add_listener(seat.touch, &touchListener, &seat);
    } else if (!touch) {
        releaseTouch(seat);
    }
}

void seatName(void*, wl_seat*, const char*) {}

const wl_seat_listener seatListener = {capabilities, seatName};

}  // namespace

// Each seat is allocated on its own because the listeners keep its address: it must not move when
// the vector grows or another seat is erased.
void addSeat(WaylandState& s, std::uint32_t name, std::uint32_t version) {
    auto seat = std::make_unique<Seat>();
    seat->state = &s;
    seat->name = name;
    // The keyboard and pointer inherit this version, so the cap bounds which events can arrive: an
    // offer of 9 binds as 5, one of 3 stays 3.
    seat->version = std::min(version, 5u);
    seat->seat = static_cast<wl_seat*>(wl_registry_bind(s.registry, name, &wl_seat_interface, seat->version));
    wl_seat_add_listener(seat->seat, &seatListener, seat.get());
    s.seats.push_back(std::move(seat));
}

void releaseSeat(Seat& seat) {
    releaseKeyboard(seat);
    releasePointer(seat);
    releaseTouch(seat);
    if (seat.seat) {
        if (wl_seat_get_version(seat.seat) >= WL_SEAT_RELEASE_SINCE_VERSION) wl_seat_release(seat.seat);
        else wl_seat_destroy(seat.seat);
    }
    seat.seat = nullptr;
}

// Wayland has no keyboard grab: a desktop that takes the keyboard from the
// saver (Alt+Tab, an overview, a window or a locker mapped over it) does so
// because the user acted, which ends it as a key does. Focus moving from one
// of our surfaces to another (one per output, replaced as outputs change)
// comes as a leave and an enter, or a toplevel losing the active state and
// another gaining it, not always in one batch: a loss counts once it has
// lasted a moment. Until a keyboard first enters one of our surfaces nothing
// counts, so a compositor that never gives the saver the keyboard (a seat
// with none yet) does not end it; a keyboard that goes away (unplugged)
// takes no focus from us either.
constexpr auto focusGrace = std::chrono::milliseconds(300);

void focusMayBeLost(WaylandState& s) {
    if (!s.keyboardHeld || s.focusLossPending) return;
    s.focusLossPending = true;
    s.focusLostAt = std::chrono::steady_clock::now();
}

void judgeFocus(WaylandState& s) {
    if (!s.focusLossPending || std::chrono::steady_clock::now() - s.focusLostAt < focusGrace) return;
    s.focusLossPending = false;
    bool focused = false, active = false;
    for (auto& seat : s.seats) focused = focused || seat->keyboardFocus != 0;
    for (auto& [handle, record] : s.windows)
        for (auto& surface : record.surfaces) active = active || surface->activated;
    // A keyboard with no focus, but still on the seat (one released has no focus to lose).
    bool keyboard = false;
    for (auto& seat : s.seats) keyboard = keyboard || seat->keyboard != nullptr;
    const bool lost = (keyboard && !focused) || (s.everActivated && !active);
    if (!lost) return;
    // As a key that types Escape.
    if (WindowEvents* events = eventsOf(s, s.focusWindow)) events->onKeyPress(0x1B);
}

// For a pointer already over one of our surfaces when the count drops.
void hideCursorIfAsked(WaylandState& s) {
    // Seats whose pointer is elsewhere are passed over; pointerEnter() hides theirs when they come
    // in.
    for (auto& seat : s.seats)
        if (seat->pointerFocus) hideOn(s, *seat, seat->enterSerial);
}

}  // namespace platform::wayland
