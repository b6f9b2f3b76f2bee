/*
 * Serves the screen saver name on a private bus connection and passes what callers ask on to the
 * host. openScreenSaverService() builds the context, the connection and a Service, whose start()
 * exports the objects and then asks for the name. After that, calls, signals and the timer arrive
 * through the context, which the host's poll loop drives with prepare() and dispatch().
 * Inhibitions are kept per caller, beside a watch on that caller's bus name. serving_ says whether
 * the name is held, and handedOver() clears everything once it is lost.
 */
#include "idle/ScreenSaverService.h"

#include <gio/gio.h>

#include <map>

#include "idle/GlibPoll.h"

namespace sparks::idle {
namespace {

// Used as the interface name in activeChanged() too, so it must stay equal to the one in
// interfaceXml.
constexpr const char* serviceName = "org.freedesktop.ScreenSaver";
// Applications use either path (browsers the first, older KDE clients the second).
constexpr const char* servicePaths[] = {"/ScreenSaver", "/org/freedesktop/ScreenSaver"};
// GDBus checks each call against this text before onMethodCall sees it, so the g_variant_get
// formats in methodCall() can rely on the argument types. A change to an argument here needs the
// same change there.
constexpr const char* interfaceXml = R"(<node>
  <interface name="org.freedesktop.ScreenSaver">
    <method name="Inhibit">
      <arg type="s" name="application_name" direction="in"/>
      <arg type="s" name="reason_for_inhibit" direction="in"/>
      <arg type="u" name="cookie" direction="out"/>
    </method>
    <method name="UnInhibit"><arg type="u" name="cookie" direction="in"/></method>
    <method name="SimulateUserActivity"/>
    <method name="GetActive"><arg type="b" name="active" direction="out"/></method>
    <method name="GetActiveTime"><arg type="u" name="seconds" direction="out"/></method>
    <signal name="ActiveChanged"><arg type="b" name="new_value"/></signal>
  </interface>
</node>)";
// RequestName's flags and answer (the bus's own numbers).
constexpr guint allowReplacement = 1, doNotQueue = 4;
constexpr guint primaryOwner = 1;
// A program that queues just after one check waits about three seconds for the next.
constexpr guint queueCheckSeconds = 3;

// Its address is the user data of every GDBus callback and of the timer, so it can't be copied,
// and the destructor must undo each registration while the object still exists.
class Service final : public ScreenSaverService {
public:
    // Takes over the caller's references to both and the acquired context, so a failed start()
    // needs no clean-up beyond the destructor.
    Service(ScreenSaverHost& host, GMainContext* context, GDBusConnection* bus)
        : host_(host), context_(context), bus_(bus) {}
    // Works after a start() that stopped halfway, as each step is undone only if it was done. Must
    // run on the thread that acquired the context, since only the owner may release it.
    ~Service() override {
        // Destroying detaches the timer from the context; the unref gives back the reference held
        // since its creation.
        if (queueCheck_) {
            g_source_destroy(queueCheck_);
            g_source_unref(queueCheck_);
        }
        for (const auto& [owner, watch] : watches_) g_bus_unwatch_name(watch);
        if (lostSubscription_) g_dbus_connection_signal_unsubscribe(bus_, lostSubscription_);
        for (guint id : registrations_) g_dbus_connection_unregister_object(bus_, id);
        if (info_) g_dbus_node_info_unref(info_);
        // The bus frees a name when its owner's connection closes, so no ReleaseName is needed
        // here.
        g_dbus_connection_close_sync(bus_, nullptr, nullptr);
        g_object_unref(bus_);
        // What the calls above queued for the context is dropped with it.
        g_main_context_release(context_);
        g_main_context_unref(context_);
    }
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    // False means the service could not be set up. A name that another program holds is no
    // failure: the result is true and serving_ stays false.
    bool start(std::string& why) {
        GError* error = nullptr;
        info_ = g_dbus_node_info_new_for_xml(interfaceXml, &error);
        if (!info_) {
            why = error ? error->message : "bad interface";
            if (error) g_error_free(error);
            return false;
        }
        // The interface has no properties, hence the null handlers. GLib wants `error` null at
        // each call, which holds because every failure below returns at once.
        static const GDBusInterfaceVTable vtable{onMethodCall, nullptr, nullptr, {}};
        for (const char* path : servicePaths) {
            const guint id =
                g_dbus_connection_register_object(bus_, path, info_->interfaces[0], &vtable, this, nullptr, &error);
            if (!id) {
                why = error ? error->message : "cannot register";
                if (error) g_error_free(error);
                return false;
            }
            registrations_.push_back(id);
        }
        // A desktop's daemon started later may replace us; the bus says so.
        lostSubscription_ = g_dbus_connection_signal_subscribe(bus_, "org.freedesktop.DBus", "org.freedesktop.DBus",
                                                               "NameLost", "/org/freedesktop/DBus", serviceName,
                                                               G_DBUS_SIGNAL_FLAGS_NONE, onNameLost, this, nullptr);
        // The objects and the NameLost subscription are in place first, so the first caller finds
        // an object and no loss is missed. A NameLost sent right after the answer comes through
        // the context, by which time serving_ is set. Flags 1 | 4 = 5: others may replace us, and
        // we do not wait in the queue.
        GVariant* reply = g_dbus_connection_call_sync(
            bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", serviceName, allowReplacement | doNotQueue), G_VARIANT_TYPE("(u)"),
            G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
        if (!reply) {
            why = error ? error->message : "no answer";
            if (error) g_error_free(error);
            return false;
        }
        guint answer = 0;
        g_variant_get(reply, "(u)", &answer);
        g_variant_unref(reply);
        // A free name answers 1 and is served. One that is taken answers 3, as doNotQueue forbids
        // queueing, and describe() then says it is left to its owner.
        serving_ = answer == primaryOwner;
        // A desktop's daemon started after the watcher (log-in order is
        // anyone's) that asked for the name without replacing waits in the
        // bus's queue: looked for now and then, and given the name.
        if (serving_) {
            queueCheck_ = g_timeout_source_new_seconds(queueCheckSeconds);
            g_source_set_callback(queueCheck_, onQueueCheck, this, nullptr);
            // Attached to the service's own context, so the check runs with the other callbacks
            // and needs no lock.
            g_source_attach(queueCheck_, context_);
        }
        return true;
    }

    std::string describe() const override {
        if (serving_) return std::string("serving ") + serviceName;
        return std::string(serviceName) + " is another program's: left to it";
    }

    void prepare(std::vector<pollfd>& fds, int& timeoutMs) override { poll_.prepare(fds, timeoutMs); }
    void dispatch(const pollfd* fds, std::size_t count) override { poll_.dispatch(fds, count); }

    // Sent from both paths, as a client may listen on either. Each emission consumes the floating
    // variant, so it is built anew in the loop.
    void activeChanged(bool active) override {
        if (!serving_) return;
        for (const char* path : servicePaths)
            g_dbus_connection_emit_signal(bus_, nullptr, path, serviceName, "ActiveChanged",
                                          g_variant_new("(b)", active), nullptr);
    }

    const Inhibitors& inhibitors() const override { return inhibitors_; }

private:
    // A null sender becomes "", because a std::string cannot be made from null.
    static void onMethodCall(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
        static_cast<Service*>(self)->methodCall(sender ? sender : "", method, parameters, invocation);
    }

    // Every branch answers the invocation once; a new branch must do so too, or its caller waits
    // until its call times out.
    void methodCall(const std::string& sender, const std::string& method, GVariant* parameters,
                    GDBusMethodInvocation* invocation) {
        if (method == "Inhibit") {
            const gchar* application = nullptr;
            const gchar* reason = nullptr;
            g_variant_get(parameters, "(&s&s)", &application, &reason);
            const std::uint32_t cookie = inhibitors_.add(sender, application, reason);
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", cookie));
            host_.inhibitorsChanged("inhibited by " + describeCaller(application, reason, sender) + ", cookie " +
                                    std::to_string(cookie));
            watchOwner(sender);
        } else if (method == "UnInhibit") {
            guint cookie = 0;
            g_variant_get(parameters, "(u)", &cookie);
            // The call is answered alike whether or not the cookie matched; only a real removal
            // reaches the host and may end the watch.
            const bool ended = inhibitors_.remove(cookie, sender);
            g_dbus_method_invocation_return_value(invocation, nullptr);
            if (ended) {
                host_.inhibitorsChanged("uninhibited by " + sender + ", cookie " + std::to_string(cookie));
                unwatchIfDone(sender);
            }
        } else if (method == "SimulateUserActivity") {
            g_dbus_method_invocation_return_value(invocation, nullptr);
            host_.simulatedActivity(sender);
        } else if (method == "GetActive") {
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", host_.saverActive()));
        } else if (method == "GetActiveTime") {
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", host_.saverActiveSeconds()));
        } else {
            // GDBus refuses methods that interfaceXml lacks, so this answers for one declared
            // there without a branch here.
            g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD, "no method %s",
                                                  method.c_str());
        }
    }

    // "player" and "film" give: player ("film"). With no application name, the sender's bus name
    // such as :1.42 stands in its place.
    static std::string describeCaller(const std::string& application, const std::string& reason,
                                      const std::string& sender) {
        std::string text = application.empty() ? sender : application;
        if (!reason.empty()) text += " (\"" + reason + "\")";
        return text;
    }

    // An inhibition ends also when its caller leaves the bus (a player that
    // crashed, a browser killed), with or without UnInhibit.
    void watchOwner(const std::string& owner) {
        // One watch serves all of a caller's inhibitions.
        if (watches_.count(owner)) return;
        // GDBus also reports a name that has no owner when the watch begins, so a caller that left
        // right after its Inhibit is still noticed.
        watches_[owner] = g_bus_watch_name_on_connection(bus_, owner.c_str(), G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr,
                                                         onVanished, this, nullptr);
    }
    // With two cookies held, the first UnInhibit leaves the watch alone and the second ends it.
    void unwatchIfDone(const std::string& owner) {
        if (inhibitors_.holds(owner)) return;
        const auto found = watches_.find(owner);
        if (found == watches_.end()) return;
        g_bus_unwatch_name(found->second);
        watches_.erase(found);
    }
    static void onVanished(GDBusConnection*, const gchar* name, gpointer self) {
        static_cast<Service*>(self)->vanished(name);
    }
    // The inhibitions go first, so that unwatchIfDone() finds none held and drops the watch.
    void vanished(const std::string& owner) {
        const std::size_t ended = inhibitors_.removeOwner(owner);
        unwatchIfDone(owner);
        if (ended)
            host_.inhibitorsChanged("left the bus: " + owner + ", " + std::to_string(ended) + " inhibition" +
                                    (ended == 1 ? "" : "s") + " ended");
    }

    static void onNameLost(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                           gpointer self) {
        static_cast<Service*>(self)->handedOver("taken over by another program");
    }

    static gboolean onQueueCheck(gpointer self) {
        auto* service = static_cast<Service*>(self);
        // After a hand-over the timer keeps ticking idly until the destructor removes it.
        if (!service->serving_) return G_SOURCE_CONTINUE;
        // Blocks the polling thread for up to five seconds; without an answer the next tick tries
        // again.
        GVariant* reply = g_dbus_connection_call_sync(
            service->bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListQueuedOwners",
            g_variant_new("(s)", serviceName), G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        if (!reply) return G_SOURCE_CONTINUE;
        GVariant* owners = g_variant_get_child_value(reply, 0);
        // One entry means nobody waits; two or more mean that another program does.
        const bool waiting = g_variant_n_children(owners) > 1;  // the first is this watcher
        g_variant_unref(owners);
        g_variant_unref(reply);
        if (waiting) {
            // On release the bus passes the name straight to the next in its queue.
            GVariant* released =
                g_dbus_connection_call_sync(service->bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                            "org.freedesktop.DBus", "ReleaseName", g_variant_new("(s)", serviceName),
                                            G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
            if (released) g_variant_unref(released);
            service->handedOver("handed to the program that asked for it");
        }
        return G_SOURCE_CONTINUE;
    }

    // The name is another's now: so are the inhibitions, which its callers
    // will end there.
    void handedOver(const std::string& how) {
        // Our own ReleaseName also brings a NameLost; this keeps the second report from reaching
        // the host.
        if (!serving_) return;
        serving_ = false;
        // Walks a copy, since removeOwner() changes the inhibitions being walked.
        for (const Inhibitors::Inhibitor& held : std::vector<Inhibitors::Inhibitor>(inhibitors_.held()))
            inhibitors_.removeOwner(held.owner);
        for (const auto& [owner, watch] : watches_) g_bus_unwatch_name(watch);
        watches_.clear();
        // Told last, when serving_, inhibitors_ and watches_ already agree, as the host may query
        // the service from here.
        host_.inhibitorsChanged(std::string(serviceName) + " " + how);
    }

    // Not owned; must outlive the service.
    ScreenSaverHost& host_;
    // Must stay declared before poll_, whose initializer reads it.
    GMainContext* context_;
    GDBusConnection* bus_;
    GlibPoll poll_{context_};
    GDBusNodeInfo* info_ = nullptr;
    std::vector<guint> registrations_;
    guint lostSubscription_ = 0;
    GSource* queueCheck_ = nullptr;
    // The caller's unique bus name to its GDBus watch id.
    std::map<std::string, guint> watches_;
    Inhibitors inhibitors_;
    // Set only by start() and cleared for good by handedOver(): the name is not asked for again.
    bool serving_ = false;
};

}  // namespace

// Call it on the thread that will poll the service, because that thread becomes the owner of the
// context. A non-null result may still leave the name to another program.
std::unique_ptr<ScreenSaverService> openScreenSaverService(ScreenSaverHost& host, std::string& why) {
    // Asked first, as GLib's address lookup may try to launch a bus where none runs.
    if (!sessionHasBus()) {
        why = "no session bus";
        return nullptr;
    }
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!address) {
        why = std::string("session bus: ") + (error ? error->message : "no address");
        if (error) g_error_free(error);
        return nullptr;
    }
    // A context of its own, the thread's default while its calls and signals
    // are set up, so that they come through it (GlibPoll.h).
    GMainContext* context = g_main_context_new();
    g_main_context_acquire(context);
    g_main_context_push_thread_default(context);
    // A connection of its own, not GLib's shared one, so the destructor can close it without
    // cutting off other users. The message bus flag makes GDBus say Hello, without which the bus
    // accepts no other call.
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_free(address);
    std::unique_ptr<ScreenSaverService> result;
    if (!bus) {
        why = std::string("session bus: ") + (error ? error->message : "cannot connect");
        if (error) g_error_free(error);
        g_main_context_pop_thread_default(context);
        g_main_context_release(context);
        g_main_context_unref(context);
        return nullptr;
    }
    // Losing the bus must not end the whole process, as exit-on-close would.
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    auto service = std::make_unique<Service>(host, context, bus);
    // If start() fails, `service` is destroyed on return, which closes the connection and releases
    // the context.
    if (service->start(why)) result = std::move(service);
    g_main_context_pop_thread_default(context);
    return result;
}

}  // namespace sparks::idle
