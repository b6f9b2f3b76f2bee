// GNOME: the compositor's idle monitor on the session bus (an idle watch for
// the watched time, then a one-shot user-active watch each time it fires),
// its display configuration's PowerSaveMode (the screen blanked by GNOME's
// own power settings), and the session manager's idle inhibitors. GDBus does
// the bus's work; its context is run from the watcher's own poll.
#include <gio/gio.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "idle/GlibPoll.h"
#include "idle/IdleSources.h"

namespace sparks::idle {
namespace {

constexpr const char* monitorName = "org.gnome.Mutter.IdleMonitor";
constexpr const char* monitorPath = "/org/gnome/Mutter/IdleMonitor/Core";
constexpr const char* displayName = "org.gnome.Mutter.DisplayConfig";
constexpr const char* displayPath = "/org/gnome/Mutter/DisplayConfig";
constexpr const char* sessionName = "org.gnome.SessionManager";
constexpr const char* sessionPath = "/org/gnome/SessionManager";
constexpr guint inhibitIdleFlag = 8;
// A call blocks the watcher's one loop, so this also limits how long signals and the saver's end
// can wait behind it.
constexpr int callTimeoutMs = 5000;

// A call whose reply is needed now; nullptr and `why` on failure.
GVariant* call(GDBusConnection* bus, const char* name, const char* path, const char* interface, const char* method,
               GVariant* args, const char* replyType, std::string* why) {
    GError* error = nullptr;
    // Without auto-start, a name that nobody owns fails instead of launching a service. A reply of
    // another type than replyType counts as an error, so callers can unpack with the matching
    // format. Floating args are consumed by the call; the reply belongs to the caller, who must
    // unref it.
    GVariant* reply = g_dbus_connection_call_sync(bus, name, path, interface, method, args,
                                                  replyType ? G_VARIANT_TYPE(replyType) : nullptr,
                                                  G_DBUS_CALL_FLAGS_NO_AUTO_START, callTimeoutMs, nullptr, &error);
    if (!reply && why) *why = error ? error->message : "no reply";
    if (error) g_error_free(error);
    return reply;
}

// The bus signals arrive in the static handlers while poll_ dispatches the context. They queue
// reports in pending_, and dispatch passes these on to IdleEvents afterwards, so the watcher is
// not called from inside a GDBus callback.
class MutterIdle final : public IdleSource {
public:
    // Takes over both references, and with them the context's acquire and its push as thread
    // default, which the destructor undoes.
    MutterIdle(GMainContext* context, GDBusConnection* bus) : context_(context), bus_(bus) {}
    ~MutterIdle() override {
        // The handlers hold a bare pointer to this object, so they are unsubscribed first. Ids of
        // 0 are skipped, which lets the destructor run after a start() that failed or was not
        // reached.
        for (guint id : {firedSubscription_, ownerSubscription_, powerSubscription_})
            if (id) g_dbus_connection_signal_unsubscribe(bus_, id);
        // Needs the connection, so it comes before bus_ is released. The result does not matter: a
        // compositor that has gone has no watch left to remove.
        for (guint watch : {idleWatch_, activeWatch_})
            if (watch) {
                GVariant* reply = call(bus_, monitorName, monitorPath, monitorName, "RemoveWatch",
                                       g_variant_new("(u)", watch), nullptr, nullptr);
                if (reply) g_variant_unref(reply);
            }
        g_object_unref(bus_);
        // The reverse of the steps in openMutterIdle, and on the same thread, because both the
        // ownership and the default context belong to a thread.
        g_main_context_pop_thread_default(context_);
        g_main_context_release(context_);
        g_main_context_unref(context_);
    }
    MutterIdle(const MutterIdle&) = delete;
    MutterIdle& operator=(const MutterIdle&) = delete;

    bool start(int idleMilliseconds, std::string& why) {
        // Subscribed before the watch is added, so that a firing right after AddIdleWatch is not
        // missed.
        firedSubscription_ =
            g_dbus_connection_signal_subscribe(bus_, monitorName, monitorName, "WatchFired", monitorPath, nullptr,
                                               G_DBUS_SIGNAL_FLAGS_NONE, onWatchFired, this, nullptr);
        // The bus itself sends this signal for any name; giving monitorName as the first argument
        // to match limits it to the compositor's.
        ownerSubscription_ = g_dbus_connection_signal_subscribe(
            bus_, "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged", "/org/freedesktop/DBus",
            monitorName, G_DBUS_SIGNAL_FLAGS_NONE, onOwnerChanged, this, nullptr);
        powerSubscription_ = g_dbus_connection_signal_subscribe(
            bus_, displayName, "org.freedesktop.DBus.Properties", "PropertiesChanged", displayPath, displayName,
            G_DBUS_SIGNAL_FLAGS_NONE, onPropertiesChanged, this, nullptr);
        // The "(t)" format reads a 64-bit value from the variable arguments, so the cast is
        // needed: an int would be passed in the wrong size.
        GVariant* reply = call(bus_, monitorName, monitorPath, monitorName, "AddIdleWatch",
                               g_variant_new("(t)", static_cast<guint64>(idleMilliseconds)), "(u)", &why);
        if (!reply) return false;
        g_variant_get(reply, "(u)", &idleWatch_);
        g_variant_unref(reply);
        // Read after subscribing, so a change in between is not lost. A screen already off is
        // queued in pending_ and reaches the watcher on the loop's first pass.
        readPowerSaveMode();
        return true;
    }

    std::string describe() const override { return std::string("GNOME's ") + monitorName; }

    void prepare(std::vector<pollfd>& fds, int& timeoutMs) override {
        poll_.prepare(fds, timeoutMs);
        // Reports made while a call waited for its reply are handed over now.
        if (!pending_.empty()) timeoutMs = 0;
    }

    bool dispatch(const pollfd* fds, std::size_t count, IdleEvents& events, std::string& error) override {
        poll_.dispatch(fds, count);
        // Taken out as a whole before the events run, since these call back into this object. A
        // report queued from here on stays in pending_, which makes the next prepare set the
        // timeout to 0.
        const std::vector<Report> reports = std::move(pending_);
        pending_.clear();
        for (Report report : reports) {
            switch (report) {
            case Report::Idle: events.onIdle(); break;
            case Report::Active: events.onActive(); break;
            case Report::DisplayOff: events.onDisplayPower(true); break;
            case Report::DisplayOn: events.onDisplayPower(false); break;
            }
        }
        // Looked at after the reports, so those that came before the loss are still delivered.
        if (lost_ || g_dbus_connection_is_closed(bus_)) {
            error = "GNOME's compositor left the session bus";
            return false;
        }
        return true;
    }

    void simulateActivity() override {
        GVariant* reply = call(bus_, monitorName, monitorPath, monitorName, "ResetIdletime", nullptr, nullptr, nullptr);
        if (reply) g_variant_unref(reply);
    }

    std::string inhibitorName() const override { return "GNOME's session manager"; }

    bool idleInhibited() override {
        GVariant* reply = call(bus_, sessionName, sessionPath, sessionName, "IsInhibited",
                               g_variant_new("(u)", inhibitIdleFlag), "(b)", nullptr);
        // Without GNOME's session manager nothing can inhibit idle there.
        if (!reply) return false;
        // "(b)" stores a gboolean, which is an int; a bool would be too small for it.
        gboolean inhibited = FALSE;
        g_variant_get(reply, "(b)", &inhibited);
        g_variant_unref(reply);
        return inhibited != FALSE;
    }

private:
    enum class Report { Idle, Active, DisplayOff, DisplayOn };

    static void onWatchFired(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                             GVariant* parameters, gpointer self) {
        static_cast<MutterIdle*>(self)->watchFired(parameters);
    }
    static void onOwnerChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                               GVariant* parameters, gpointer self) {
        const gchar* name = nullptr;
        const gchar* oldOwner = nullptr;
        const gchar* newOwner = nullptr;
        // "&s" borrows the strings from parameters: there is nothing to free, and they must not be
        // kept after the handler.
        g_variant_get(parameters, "(&s&s&s)", &name, &oldOwner, &newOwner);
        // An empty new owner means that the name was given up. The watches went with the
        // compositor that held them, so the source is finished even if the name comes back.
        if (newOwner && !*newOwner) static_cast<MutterIdle*>(self)->lost_ = true;
    }
    static void onPropertiesChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                    GVariant* parameters, gpointer self) {
        // The signal carries the interface, the changed properties and the invalidated ones; this
        // is the second. The child is a new reference, released below.
        GVariant* changed = g_variant_get_child_value(parameters, 1);
        gint32 mode = 0;
        // False when PowerSaveMode is not among the changes or is no int32, so changes to other
        // display properties pass by.
        if (g_variant_lookup(changed, "PowerSaveMode", "i", &mode)) static_cast<MutterIdle*>(self)->powerMode(mode);
        g_variant_unref(changed);
    }

    void watchFired(GVariant* parameters) {
        guint id = 0;
        g_variant_get(parameters, "(u)", &id);
        // 0 stands for no watch in idleWatch_ and activeWatch_; without this check it would match
        // an activeWatch_ that is not set.
        if (id == 0) return;
        if (id == idleWatch_) {
            // idleWatch_ is kept, as the idle watch stays in place and fires again in the next
            // idle period.
            pending_.push_back(Report::Idle);
            // The user-active watch is one-shot: one per idle period.
            if (!activeWatch_) {
                // If this fails, activeWatch_ stays 0 and the next idle firing asks again.
                GVariant* reply =
                    call(bus_, monitorName, monitorPath, monitorName, "AddUserActiveWatch", nullptr, "(u)", nullptr);
                if (reply) {
                    g_variant_get(reply, "(u)", &activeWatch_);
                    g_variant_unref(reply);
                }
            }
        } else if (id == activeWatch_) {
            // The compositor drops this watch once it has fired. Forgetting the id lets the next
            // idle period add a new one and keeps the destructor from removing one that is gone.
            activeWatch_ = 0;
            pending_.push_back(Report::Active);
        }
    }

    void readPowerSaveMode() {
        GVariant* reply = call(bus_, displayName, displayPath, "org.freedesktop.DBus.Properties", "Get",
                               g_variant_new("(ss)", displayName, "PowerSaveMode"), "(v)", nullptr);
        // Without an answer the screen counts as lit, the initial value of displayOff_.
        if (!reply) return;
        GVariant* value = nullptr;
        g_variant_get(reply, "(v)", &value);
        // The type inside the variant is up to the sender, and g_variant_get_int32 accepts no
        // other than int32.
        if (g_variant_is_of_type(value, G_VARIANT_TYPE_INT32)) powerMode(g_variant_get_int32(value));
        g_variant_unref(value);
        g_variant_unref(reply);
    }

    // 0 on; 1 standby, 2 suspend, 3 off; -1 unknown, taken as on.
    void powerMode(gint32 mode) {
        const bool off = mode > 0;
        // Reports changes between lit and dark, not between modes: 0, 1, 3, 0 queues DisplayOff at
        // 1, nothing at 3 and DisplayOn at the last 0.
        if (off == displayOff_) return;
        displayOff_ = off;
        pending_.push_back(off ? Report::DisplayOff : Report::DisplayOn);
    }

    GMainContext* context_;
    GDBusConnection* bus_;
    // Must stay declared after context_, because members are initialised in the order of
    // declaration.
    GlibPoll poll_{context_};
    std::vector<Report> pending_;
    guint firedSubscription_ = 0, ownerSubscription_ = 0, powerSubscription_ = 0;
    guint idleWatch_ = 0, activeWatch_ = 0;
    bool displayOff_ = false;
    // Set when the compositor's name loses its owner and not cleared again; dispatch then reports
    // the session as gone.
    bool lost_ = false;
};

}  // namespace

// Makes a private context, connects to the bus, checks that the compositor's monitor is there and
// starts the watch. A null result comes with a reason in why, and the caller goes on to the next
// kind of source.
std::unique_ptr<IdleSource> openMutterIdle(int idleMilliseconds, std::string& why) {
    if (!sessionHasBus()) {
        why = "no session bus";
        return nullptr;
    }
    GMainContext* context = g_main_context_new();
    g_main_context_acquire(context);
    // Must come before the subscriptions in start(): GDBus delivers a signal to the context that
    // was the thread's default at the time of subscribing.
    g_main_context_push_thread_default(context);
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        why = std::string("session bus: ") + (error ? error->message : "unknown error");
        if (error) g_error_free(error);
        // No MutterIdle exists yet to undo the context, so it is done by hand here. From
        // make_unique on, returning nullptr leaves this to the destructor.
        g_main_context_pop_thread_default(context);
        g_main_context_release(context);
        g_main_context_unref(context);
        return nullptr;
    }
    // Lost, the bus must not end the process: the watcher reports it and ends itself.
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    auto source = std::make_unique<MutterIdle>(context, bus);
    GVariant* owner = call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                           g_variant_new("(s)", monitorName), "(b)", &why);
    gboolean owned = FALSE;
    if (owner) {
        g_variant_get(owner, "(b)", &owned);
        g_variant_unref(owner);
    }
    // Asked first, so that a session without GNOME gets a plain reason. A failed call leaves owned
    // at FALSE and ends with the same text, replacing the error that call() put in why.
    if (!owned) {
        why = std::string("no ") + monitorName + " on the session bus";
        return nullptr;
    }
    if (!source->start(idleMilliseconds, why)) return nullptr;
    return source;
}

}  // namespace sparks::idle
