// Wayland: the compositor's idle notification for the watched time on the
// first seat, ext-idle-notify-v1 where offered (sway 1.8+, Hyprland, KDE
// Plasma 6, niri, river), else KDE's org_kde_kwin_idle (sway 1.7, Plasma 5).
// Both send "idle" once the time has passed with no input and "resumed" at the
// next input, wherever it goes, and both honour idle inhibitors themselves.
#include <sys/socket.h>
#include <wayland-client.h>

#include <cstdlib>
#include <fstream>
#include <cstring>
#include <string>

#include "ext-idle-notify-v1-client-protocol.h"
#include "idle-client-protocol.h"
#include "idle/IdleSources.h"

namespace sparks::idle {
namespace {

// Owns one compositor connection. start() binds the globals and asks for a notification by one of
// the two protocols; after that each poll round is a prepare() followed by a dispatch(), and the
// listeners pass events on through events_. They hold the object's address, so it can't be copied.
class WaylandIdle final : public IdleSource {
public:
    explicit WaylandIdle(wl_display* display) : display_(display) {}
    // Notifications go before the objects that made them, and the connection last, since every
    // proxy needs it. The null checks cover a start() that failed early.
    ~WaylandIdle() override {
        if (extNotification_) ext_idle_notification_v1_destroy(extNotification_);
        if (kdeTimeout_) org_kde_kwin_idle_timeout_release(kdeTimeout_);
        if (extNotifier_) ext_idle_notifier_v1_destroy(extNotifier_);
        if (kdeIdle_) org_kde_kwin_idle_destroy(kdeIdle_);
        if (seat_) wl_seat_destroy(seat_);
        if (registry_) wl_registry_destroy(registry_);
        wl_display_disconnect(display_);
    }
    WaylandIdle(const WaylandIdle&) = delete;
    WaylandIdle& operator=(const WaylandIdle&) = delete;

    // False leaves the object fit only for destruction.
    bool start(int idleMilliseconds, std::string& why) {
        registry_ = wl_display_get_registry(display_);
        wl_registry_add_listener(registry_, &registryListener, this);
        // The compositor announces its globals during this round trip, and global() fills seat_,
        // extNotifier_ and kdeIdle_.
        if (wl_display_roundtrip(display_) < 0) {
            why = "the compositor went away";
            return false;
        }
        if (!seat_) {
            why = "the compositor offers no seat";
            return false;
        }
        timeout_ = static_cast<std::uint32_t>(idleMilliseconds);
        if (extNotifier_) {
            notifyExt();
            name_ = "ext-idle-notify-v1";
        } else if (kdeIdle_) {
            kdeTimeout_ = org_kde_kwin_idle_get_idle_timeout(kdeIdle_, seat_, timeout_);
            org_kde_kwin_idle_timeout_add_listener(kdeTimeout_, &kdeListener, this);
            name_ = "org_kde_kwin_idle";
        } else {
            why = "the compositor offers neither ext-idle-notify-v1 nor org_kde_kwin_idle";
            return false;
        }
        // Requests get no direct answer; a protocol error they caused shows up as a failed round
        // trip.
        if (wl_display_roundtrip(display_) < 0) {
            why = "the compositor refused the idle notification";
            return false;
        }
        mapsAreActivity_ = compositorMapsAreActivity();
        return true;
    }

    std::string describe() const override { return std::string("Wayland's ") + name_; }

    bool mapsAreActivity() const override { return mapsAreActivity_; }

    // The KDE protocol has a request for this; the ext one has none, so its notification is
    // replaced. The flush sends what would otherwise wait in the client's buffer until the next
    // prepare().
    void simulateActivity() override {
        if (kdeTimeout_) org_kde_kwin_idle_timeout_simulate_user_activity(kdeTimeout_);
        // A new notification counts its time from now.
        if (extNotification_) {
            ext_idle_notification_v1_destroy(extNotification_);
            notifyExt();
        }
        wl_display_flush(display_);
    }

    // Reading can be announced only when no event is queued, hence the loop before it. Each call
    // must be followed by one dispatch(), which ends the announced read.
    void prepare(std::vector<pollfd>& fds, int&) override {
        while (wl_display_prepare_read(display_) != 0) wl_display_dispatch_pending(display_);
        // Requests must be out before the caller sleeps in poll(), or it could wait for an event
        // the compositor was never asked to send.
        wl_display_flush(display_);
        fds.push_back(pollfd{wl_display_get_fd(display_), POLLIN, 0});
    }

    // `fds` must begin at the entry that prepare() added, as only fds[0] is looked at.
    bool dispatch(const pollfd* fds, std::size_t count, IdleEvents& events, std::string& error) override {
        // The announced read must end in exactly one read or cancel, with no data too.
        if (count > 0 && (fds[0].revents & POLLIN)) wl_display_read_events(display_);
        else wl_display_cancel_read(display_);
        // Valid for this dispatch only; cleared afterwards so that no listener uses a pointer to
        // the caller's object later.
        events_ = &events;
        const int dispatched = wl_display_dispatch_pending(display_);
        events_ = nullptr;
        // Checked after dispatching, so events that came just before a hang-up still reach the
        // caller.
        if (dispatched < 0 || (count > 0 && (fds[0].revents & (POLLHUP | POLLERR)))) {
            error = "the Wayland compositor went away";
            return false;
        }
        return true;
    }

private:
    // cage reports the user back whenever a window maps, the saver's own
    // included, which no protocol tells apart from input: known by the
    // compositor's name, read from the socket's other end.
    bool compositorMapsAreActivity() const {
        // Any failure here, an unreadable comm included, counts as a compositor whose window maps
        // are not activity.
        ucred peer{};
        socklen_t size = sizeof peer;
        if (getsockopt(wl_display_get_fd(display_), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.pid <= 0)
            return false;
        std::ifstream comm("/proc/" + std::to_string(peer.pid) + "/comm");
        std::string name;
        std::getline(comm, name);
        return name == "cage";
    }

    // Overwrites extNotification_, so an earlier one must be destroyed first, as
    // simulateActivity() does.
    void notifyExt() {
        extNotification_ = ext_idle_notifier_v1_get_idle_notification(extNotifier_, timeout_, seat_);
        ext_idle_notification_v1_add_listener(extNotification_, &extListener, this);
    }

    // Called once per global. The first seat is kept and later ones ignored. Everything is bound
    // at version 1, whose events are all that the listeners below handle.
    static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
        auto* self = static_cast<WaylandIdle*>(data);
        if (!std::strcmp(interface, wl_seat_interface.name) && !self->seat_)
            self->seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        else if (!std::strcmp(interface, ext_idle_notifier_v1_interface.name))
            self->extNotifier_ = static_cast<ext_idle_notifier_v1*>(
                wl_registry_bind(registry, name, &ext_idle_notifier_v1_interface, 1));
        else if (!std::strcmp(interface, org_kde_kwin_idle_interface.name))
            self->kdeIdle_ =
                static_cast<org_kde_kwin_idle*>(wl_registry_bind(registry, name, &org_kde_kwin_idle_interface, 1));
    }
    // Nothing to do, but the slot must be filled: libwayland aborts on an event whose handler is
    // null.
    static void globalRemove(void*, wl_registry*, std::uint32_t) {}
    static void idled(void* data) {
        if (auto* events = static_cast<WaylandIdle*>(data)->events_) events->onIdle();
    }
    static void resumed(void* data) {
        if (auto* events = static_cast<WaylandIdle*>(data)->events_) events->onActive();
    }
    static void extIdled(void* data, ext_idle_notification_v1*) { idled(data); }
    static void extResumed(void* data, ext_idle_notification_v1*) { resumed(data); }
    static void kdeIdle(void* data, org_kde_kwin_idle_timeout*) { idled(data); }
    static void kdeResumed(void* data, org_kde_kwin_idle_timeout*) { resumed(data); }

    // Static because libwayland keeps the pointer and makes no copy. The handlers stand in the
    // order of the protocol's events.
    static constexpr wl_registry_listener registryListener{global, globalRemove};
    static constexpr ext_idle_notification_v1_listener extListener{extIdled, extResumed};
    static constexpr org_kde_kwin_idle_timeout_listener kdeListener{kdeIdle, kdeResumed};

    wl_display* display_;
    wl_registry* registry_ = nullptr;
    wl_seat* seat_ = nullptr;
    ext_idle_notifier_v1* extNotifier_ = nullptr;
    org_kde_kwin_idle* kdeIdle_ = nullptr;
    ext_idle_notification_v1* extNotification_ = nullptr;
    org_kde_kwin_idle_timeout* kdeTimeout_ = nullptr;
    // Null outside dispatch(); idled() and resumed() drop events that come then, such as during
    // start().
    IdleEvents* events_ = nullptr;
    const char* name_ = "";
    // Milliseconds, kept because simulateActivity() asks for the same time again.
    std::uint32_t timeout_ = 0;
    bool mapsAreActivity_ = false;
};

}  // namespace

std::unique_ptr<IdleSource> openWaylandIdle(int idleMilliseconds, std::string& why) {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    // WAYLAND_SOCKET is a connection inherited from the parent and is enough by itself. With
    // neither set, libwayland would try "wayland-0", so that case ends here.
    if ((!name || !*name) && !std::getenv("WAYLAND_SOCKET")) {
        why = "WAYLAND_DISPLAY is not set";
        return nullptr;
    }
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        why = std::string("no compositor answers on '") + (name ? name : "WAYLAND_SOCKET") + "'";
        return nullptr;
    }
    auto source = std::make_unique<WaylandIdle>(display);
    // On failure the destructor closes the connection, and `why` is already set.
    if (!source->start(idleMilliseconds, why)) return nullptr;
    return source;
}

}  // namespace sparks::idle
