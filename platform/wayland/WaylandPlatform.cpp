// Opening and closing the connection, the registry's globals (outputs, seats,
// shells), the event pump and the timers.
#include "platform/wayland/WaylandPlatform.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/Clock.h"
#include "platform/posix/Report.h"
#include "platform/wayland/WaylandState.h"

namespace platform::wayland {
namespace {

// Outputs: position, current mode, transform and scale, then "done".
void outputGeometry(void* data, wl_output*, int32_t x, int32_t y, int32_t, int32_t, int32_t, const char*, const char*,
                    int32_t transform) {
    auto* o = static_cast<Output*>(data);
    o->x = x;
    o->y = y;
    o->transform = transform;
}

void outputMode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t refresh) {
    auto* o = static_cast<Output*>(data);
    if (!(flags & WL_OUTPUT_MODE_CURRENT)) return;
    o->modeWidth = width;
    o->modeHeight = height;
    o->refresh = std::max(refresh, 0);
}

void outputDone(void* data, wl_output*) {
    auto* o = static_cast<Output*>(data);
    const bool added = !o->described;
    o->described = true;
    outputsChanged(*o->state, added);
}

void outputScale(void* data, wl_output*, int32_t factor) { static_cast<Output*>(data)->scale = std::max(factor, 1); }

void outputText(void*, wl_output*, const char*) {}  // name and description: not needed

const wl_output_listener outputListener = {outputGeometry, outputMode, outputDone, outputScale, outputText, outputText};

void logicalPosition(void* data, zxdg_output_v1*, int32_t x, int32_t y) {
    auto* o = static_cast<Output*>(data);
    o->logicalX = x;
    o->logicalY = y;
}

void logicalSize(void* data, zxdg_output_v1*, int32_t width, int32_t height) {
    auto* o = static_cast<Output*>(data);
    o->logicalWidth = width;
    o->logicalHeight = height;
    o->logical = width > 0 && height > 0;
}

void logicalDone(void* data, zxdg_output_v1*) { outputsChanged(*static_cast<Output*>(data)->state, false); }
void logicalText(void*, zxdg_output_v1*, const char*) {}

const zxdg_output_v1_listener logicalListener = {logicalPosition, logicalSize, logicalDone, logicalText, logicalText};

void describeLogically(WaylandState& s, Output& o) {
    if (!s.outputManager || o.xdgOutput) return;
    o.xdgOutput = zxdg_output_manager_v1_get_xdg_output(s.outputManager, o.output);
    zxdg_output_v1_add_listener(o.xdgOutput, &logicalListener, &o);
}

void removeOutput(WaylandState& s, std::uint32_t name) {
    auto it = std::find_if(s.outputs.begin(), s.outputs.end(), [name](const auto& o) { return o->name == name; });
    if (it == s.outputs.end()) return;
    for (auto& [handle, record] : s.windows) {
        for (auto& surface : record.surfaces)
            if (surface->outputName == name) destroySurface(s, *surface);
        std::erase_if(record.surfaces, [name](const auto& surface) { return surface->outputName == name; });
    }
    if ((*it)->xdgOutput) zxdg_output_v1_destroy((*it)->xdgOutput);
    if (wl_output_get_version((*it)->output) >= WL_OUTPUT_RELEASE_SINCE_VERSION) wl_output_release((*it)->output);
    else wl_output_destroy((*it)->output);
    s.outputs.erase(it);
    outputsChanged(s, true);
}

void registryGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    auto& s = *static_cast<WaylandState*>(data);
    const std::string kind = interface;
    if (kind == wl_compositor_interface.name) {
        s.compositor = static_cast<wl_compositor*>(
            wl_registry_bind(registry, name, &wl_compositor_interface, std::min(version, 4u)));
    } else if (kind == zwlr_layer_shell_v1_interface.name) {
        s.layerShell = static_cast<zwlr_layer_shell_v1*>(
            wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, std::min(version, 3u)));
    } else if (kind == xdg_wm_base_interface.name) {
        s.wmBase = static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
        xdg_wm_base_add_listener(s.wmBase, &wmBaseListener, &s);
    } else if (kind == wl_output_interface.name) {
        auto output = std::make_unique<Output>();
        output->state = &s;
        output->name = name;
        output->output =
            static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, std::min(version, 3u)));
        wl_output_add_listener(output->output, &outputListener, output.get());
        describeLogically(s, *output);
        s.outputs.push_back(std::move(output));
    } else if (kind == zxdg_output_manager_v1_interface.name) {
        s.outputManager = static_cast<zxdg_output_manager_v1*>(
            wl_registry_bind(registry, name, &zxdg_output_manager_v1_interface, std::min(version, 2u)));
        for (auto& output : s.outputs) describeLogically(s, *output);
    } else if (kind == wp_viewporter_interface.name) {
        s.viewporter = static_cast<wp_viewporter*>(wl_registry_bind(registry, name, &wp_viewporter_interface, 1));
    } else if (kind == wp_fractional_scale_manager_v1_interface.name) {
        s.fractionalScaleManager = static_cast<wp_fractional_scale_manager_v1*>(
            wl_registry_bind(registry, name, &wp_fractional_scale_manager_v1_interface, 1));
    } else if (kind == wl_seat_interface.name) {
        addSeat(s, name, version);
    } else if (kind == "gtk_shell1") {
        s.wantsAlphaBuffers = true;
    }
}

void registryGlobalRemove(void* data, wl_registry*, uint32_t name) {
    auto& s = *static_cast<WaylandState*>(data);
    removeOutput(s, name);
    auto seat = std::find_if(s.seats.begin(), s.seats.end(), [name](const auto& x) { return x->name == name; });
    if (seat != s.seats.end()) {
        releaseSeat(**seat);
        s.seats.erase(seat);
    }
}

const wl_registry_listener registryListener = {registryGlobal, registryGlobalRemove};

void closeConnection(WaylandState& s) {
    if (!s.display) return;
    if (s.lost) {
        s.display = nullptr;  // the process ends as it is
        return;
    }
    releaseGl(s);
    for (auto& [handle, record] : s.windows) {
        for (auto& surface : record.surfaces) destroySurface(s, *surface);
        record.surfaces.clear();
    }
    for (auto& seat : s.seats) releaseSeat(*seat);
    s.seats.clear();
    wl_display_flush(s.display);
    wl_display_disconnect(s.display);
    s.display = nullptr;
    if (s.xkb) xkb_context_unref(s.xkb);
    s.xkb = nullptr;
}

}  // namespace

int Output::width() const {
    if (logical) return logicalWidth;
    const bool turned = transform % 2 == 1;  // 90 and 270 degrees, flipped or not
    return (turned ? modeHeight : modeWidth) / std::max(scale, 1);
}

int Output::height() const {
    if (logical) return logicalHeight;
    const bool turned = transform % 2 == 1;
    return (turned ? modeWidth : modeHeight) / std::max(scale, 1);
}

WindowRecord* WaylandState::live(WindowHandle w) {
    auto it = windows.find(w);
    return it == windows.end() ? nullptr : &it->second;
}

WindowHandle WaylandState::topLevelOf(wl_surface* surface) {
    if (!surface) return 0;
    for (auto& [handle, record] : windows)
        for (auto& s : record.surfaces)
            if (s->surface == surface) return handle;
    return 0;
}

const Output* WaylandState::outputNamed(std::uint32_t name) const {
    for (const auto& o : outputs)
        if (o->name == name) return o.get();
    return nullptr;
}

double WaylandState::windowScale() const {
    double scale = 1;
    for (const auto& o : outputs)
        if (o->described) scale = std::max(scale, o->deviceScale());
    return scale;
}

Rect WaylandState::inWindow(const Output& o) const {
    const double scale = windowScale();
    const auto at = [scale](int logical) { return static_cast<int>(std::lround(logical * scale)); };
    return Rect{at(o.left()), at(o.top()), at(o.left() + o.width()), at(o.top() + o.height())};
}

Rect WaylandState::desktop() const {
    Rect box;
    bool any = false;
    for (const auto& o : outputs) {
        if (!o->described || o->width() <= 0 || o->height() <= 0) continue;
        const Rect r = inWindow(*o);
        if (!any) box = r;
        box.left = std::min(box.left, r.left);
        box.top = std::min(box.top, r.top);
        box.right = std::max(box.right, r.right);
        box.bottom = std::max(box.bottom, r.bottom);
        any = true;
    }
    return box;
}

void cannotDraw(WaylandState& s, const char* message) {
    if (s.lost) return;
    posix::reportLine(message);
    s.lost = true;
    if (s.owner) s.owner->requestEnd(1);
}

namespace {

void synced(void* data, wl_callback*, uint32_t) { *static_cast<bool*>(data) = true; }

const wl_callback_listener syncListener = {synced};

// A display name for messages: the socket the library connects to.
std::string displayName() {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    if (std::getenv("WAYLAND_SOCKET")) return "on WAYLAND_SOCKET";
    return std::string("'") + (name && *name ? name : "wayland-0") + "'";
}

}  // namespace

// wl_display_roundtrip with a deadline: the compositor may accept the
// connection and never answer (hung, or stopped).
Answer roundtripUntil(wl_display* display, std::chrono::steady_clock::time_point deadline,
                      const std::function<bool()>& whileWaiting) {
    bool done = false;
    wl_callback* sync = wl_display_sync(display);
    wl_callback_add_listener(sync, &syncListener, &done);
    Answer answer = Answer::answered;
    while (!done) {
        if (wl_display_dispatch_pending(display) < 0) {
            answer = Answer::lost;
            break;
        }
        if (done) break;
        if (wl_display_prepare_read(display) != 0) continue;
        if (wl_display_flush(display) < 0 && errno != EAGAIN) {
            wl_display_cancel_read(display);
            answer = Answer::lost;
            break;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            wl_display_cancel_read(display);
            answer = Answer::silent;
            break;
        }
        pollfd fd{wl_display_get_fd(display), POLLIN, 0};
        // A stop signal cuts the wait short (EINTR); until the event pump
        // first runs its handler has ended the program already, after that
        // `whileWaiting` carries it out.
        const int ready = poll(&fd, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 100)));
        if (ready > 0) {
            if (wl_display_read_events(display) < 0) {
                answer = Answer::lost;
                break;
            }
        } else {
            wl_display_cancel_read(display);
            if (ready < 0 && errno != EINTR) {
                answer = Answer::lost;
                break;
            }
        }
        if (whileWaiting && whileWaiting()) {
            answer = Answer::silent;  // given up: the run is ending
            break;
        }
    }
    if (!done) wl_callback_destroy(sync);
    return answer;
}

void connectionLost(WaylandState& s) {
    if (s.lost) return;
    const int code = s.display ? wl_display_get_error(s.display) : 0;
    posix::reportf("lost the connection to the Wayland compositor%s%s", code ? ": " : "",
                   code ? std::strerror(code) : "");
    // Nothing on the connection can be released any more.
    s.lost = true;
    if (s.owner) s.owner->requestEnd(1);
}

std::unique_ptr<Platform> connect(const StartRequest& start, std::string& error) {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        const char* name = std::getenv("WAYLAND_DISPLAY");
        error = std::string("sparks: cannot connect to the Wayland compositor") +
                (name && *name ? std::string(" '") + name + "'" : std::string());
        return nullptr;
    }
    constexpr auto patience = std::chrono::seconds(5);
    auto state = std::make_unique<WaylandState>();
    state->display = display;
    state->xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    state->registry = wl_display_get_registry(display);
    wl_registry_add_listener(state->registry, &registryListener, state.get());
    // The globals, then the outputs' and seats' first descriptions: each
    // round trip answers what the one before it bound. A compositor that has
    // not answered all three within a few seconds will not.
    const auto deadline = std::chrono::steady_clock::now() + patience;
    Answer answer = Answer::answered;
    for (int trip = 0; trip < 3 && answer == Answer::answered; ++trip) answer = roundtripUntil(display, deadline);
    if (answer != Answer::answered) {
        error = "sparks: the Wayland compositor " + displayName() +
                (answer == Answer::silent ? " did not answer within " + std::to_string(patience.count()) + " s"
                                          : " did not answer");
        closeConnection(*state);
        return nullptr;
    }
    if (!state->compositor || (!state->layerShell && !state->wmBase)) {
        error = "sparks: the Wayland compositor offers no way to show a full-screen surface";
        closeConnection(*state);
        return nullptr;
    }
    // The layer shell only where there is no xdg-shell, or where asked for
    // (SPARKS_WAYLAND_SHELL=layer, to compare the two on one compositor).
    const char* shell = std::getenv("SPARKS_WAYLAND_SHELL");
    const bool layerAsked = shell && std::strcmp(shell, "layer") == 0;
    state->useLayerShell = state->layerShell && (!state->wmBase || layerAsked);
    if (layerAsked && !state->layerShell && start.statusEcho)
        posix::report(
            "wayland: SPARKS_WAYLAND_SHELL=layer, but the compositor offers no layer shell: "
            "a full-screen xdg_toplevel instead");
    // Drawing is tried before any surface is shown: where it cannot be done
    // the start fails with the reason (another window system may serve),
    // rather than a saver nobody sees.
    if (!canDraw(*state)) {
        error = state->eglError;
        closeConnection(*state);
        return nullptr;
    }
    state->announceSurface = start.statusEcho;
    return std::unique_ptr<Platform>(new WaylandPlatform(std::move(state), start.statusEcho));
}

WaylandPlatform::WaylandPlatform(std::unique_ptr<WaylandState> state, bool statusEcho)
    : PosixPlatform(statusEcho), s_(std::move(state)) {
    s_->owner = this;
}

WaylandPlatform::~WaylandPlatform() { closeConnection(*s_); }

void WaylandPlatform::releaseConnection() { closeConnection(*s_); }

// The first top-level window made: the handles count up from 1.
WindowEvents* WaylandPlatform::mainWindowEvents() {
    for (auto& [handle, record] : s_->windows)
        if (record.parent == 0 && record.events) return record.events;
    return nullptr;
}

namespace {

// Reads what the compositor has sent, waiting up to `timeout` for something
// to come, and handles it; true when anything came, or a signal cut the wait
// short. The wait is to the microsecond: a frame's slot is a few
// milliseconds long, and a wait rounded to whole milliseconds would lose a
// good part of it.
bool readDisplay(WaylandState& s, std::chrono::nanoseconds timeout) {
    bool came = false;
    while (wl_display_prepare_read(s.display) != 0) {
        const int handled = wl_display_dispatch_pending(s.display);
        if (handled < 0) {
            connectionLost(s);
            return true;
        }
        came = came || handled > 0;
        if (s.ending()) return true;
    }
    if (came || s.ending()) timeout = std::chrono::nanoseconds(0);
    if (wl_display_flush(s.display) < 0 && errno != EAGAIN) {
        wl_display_cancel_read(s.display);
        connectionLost(s);
        return true;
    }
    pollfd fd{wl_display_get_fd(s.display), POLLIN, 0};
    // A stop signal cuts the wait short (EINTR): it is taken by the caller.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout);
    const timespec wait{static_cast<time_t>(seconds.count()), static_cast<long>((timeout - seconds).count())};
    const int ready = ppoll(&fd, 1, &wait, nullptr);
    if (ready > 0) {
        if (wl_display_read_events(s.display) < 0) {
            connectionLost(s);
            return true;
        }
    } else {
        wl_display_cancel_read(s.display);
    }
    // Once the end is requested, what came stays unread: nothing more is
    // delivered.
    if (!s.ending() && wl_display_dispatch_pending(s.display) < 0) connectionLost(s);
    return came || ready != 0;
}

// True when a timer ticked.
bool fireTimers(WaylandState& s) {
    bool ticked = false;
    s.timers.fireDue([&s, &ticked](WindowHandle w) {
        ticked = true;
        if (WindowEvents* events = s.eventsOf(s.live(w))) events->onTimer();
    });
    return ticked;
}

}  // namespace

void WaylandPlatform::processPendingEvents() {
    WaylandState& s = *s_;
    if (!s.display || s.lost || endRequested()) return;
    carryOutStopSignal();
    if (endRequested()) return;
    readDisplay(s, std::chrono::nanoseconds(0));
    if (endRequested()) return;
    judgeFocus(s);
    if (endRequested()) return;
    fireTimers(s);
    if (endRequested()) return;
    chooseFrameSurface(s);
}

// Waits on the connection in slices short enough for the timers, and for a
// stop signal that came just before a slice began (ppoll sees only one that
// comes during it).
void WaylandPlatform::waitForEvents(std::int64_t untilMicros) {
    WaylandState& s = *s_;
    if (!s.display || s.lost || endRequested()) return;
    constexpr std::int64_t sliceMicros = 50000;
    for (;;) {
        carryOutStopSignal();
        if (endRequested()) return;
        const std::int64_t left = std::clamp<std::int64_t>(untilMicros - pacingClockMicros(), 0, sliceMicros);
        const bool came = readDisplay(s, std::chrono::microseconds(left));
        judgeFocus(s);
        if (endRequested()) return;
        const bool ticked = fireTimers(s);
        if (endRequested()) return;
        if (came || ticked || pacingClockMicros() >= untilMicros) break;
    }
    carryOutStopSignal();
    if (endRequested()) return;
    chooseFrameSurface(s);
}

void WaylandPlatform::startTimer(WindowHandle w, int intervalMs) {
    WaylandState& s = *s_;
    if (s.live(w)) s.timers.start(w, intervalMs);
}

Rect WaylandPlatform::screenRectPixels() {
    const Rect box = s_->desktop();
    // With no output described yet there is still a size to start from.
    if (box.right <= box.left || box.bottom <= box.top) return Rect{0, 0, 640, 480};
    return box;
}

// Wayland reports no physical resolution worth trusting; 96 dots per inch,
// as the X server says for its default screen.
float WaylandPlatform::twipsPerPixelX() { return 15.0f; }
float WaylandPlatform::twipsPerPixelY() { return 15.0f; }

}  // namespace platform::wayland
