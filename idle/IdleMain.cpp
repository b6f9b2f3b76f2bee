// `sparks --idle SECONDS`: the module's entry and the watcher's one loop. It
// waits on the idle source, org.freedesktop.ScreenSaver's bus connection, the
// stop signals and the saver's end together, in one poll, and hands what
// comes to IdleWatcher. Every line it writes goes through the reporter, which
// never waits for stderr: a watcher whose stderr nobody reads runs on.
#include <fcntl.h>
#include <glib.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/signalfd.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "idle/IdleModule.h"
#include "idle/IdleSource.h"
#include "idle/IdleSources.h"
#include "idle/IdleWatcher.h"
#include "idle/SaverChild.h"
#include "idle/ScreenSaverService.h"
#include "idle/SessionKey.h"
#include "platform/posix/Report.h"

namespace sparks::idle {
namespace {

using platform::posix::report;
using platform::posix::reportf;

// Monotonic time, so that setting the system clock neither delays nor triggers the deadlines
// computed from it.
long long nowMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

// One watcher per session, whatever the spelling of its display (SessionKey.h).
std::string lockPath() {
    // The runtime directory belongs to one user; /tmp is shared, so there the user's id becomes
    // part of the name.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    char host[256] = "";
    gethostname(host, sizeof host - 1);
    const std::string session = sessionKey(std::getenv("WAYLAND_DISPLAY"), std::getenv("DISPLAY"), runtime, host);
    if (runtime && *runtime) return std::string(runtime) + "/sparks-idle-" + session + ".lock";
    return "/tmp/sparks-idle-" + std::to_string(getuid()) + "-" + session + ".lock";
}

// Holds the session's lock for the life of the process; -1 when another
// watcher holds it (its pid in `holder`), -2 when it cannot be made.
int takeLock(const std::string& path, std::string& holder) {
    // O_CLOEXEC matters for the lock: flock belongs to the open file, and a program executed with
    // an inherited descriptor would keep it locked after the watcher has gone. The file is not
    // truncated here, because its pid may be another watcher's.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return -2;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        char pid[32] = "";
        const ssize_t got = pread(fd, pid, sizeof pid - 1, 0);
        holder.assign(pid, got > 0 ? static_cast<std::size_t>(got) : 0);
        while (!holder.empty() && (holder.back() == '\n' || holder.back() == ' ')) holder.pop_back();
        close(fd);
        return -1;
    }
    const std::string pid = std::to_string(getpid()) + "\n";
    // Written once the lock is held. The old text is cut first, since a shorter pid would leave
    // its tail: "99" over "12345" would read "99", then "45" on a second line.
    if (ftruncate(fd, 0) == 0 && pwrite(fd, pid.data(), pid.size(), 0) < 0) {
        // The pid is only for the message a second watcher gives.
    }
    // The descriptor stays open on purpose: closing it would give up the lock.
    return fd;
}

// The lock held, removed however the process ends short of a kill: also
// when Xlib ends it as the X server goes (X11Idle.cpp).
std::string heldLock;
// Runs from atexit. heldLock is filled after takeLock has succeeded, so a second watcher that is
// turned away does not delete the first one's file.
void removeHeldLock() {
    if (!heldLock.empty()) unlink(heldLock.c_str());
}

// What the libraries would write to stderr themselves goes through the reporter too.
GLogWriterOutput glibLine(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer) {
    // Lesser levels are dropped, yet reported as handled so that GLib does not print them itself.
    if (!(level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING))) return G_LOG_WRITER_HANDLED;
    // A negative length marks a field whose value is a null-terminated string; others cannot be
    // read as text this way.
    for (gsize i = 0; i < count; ++i)
        if (!std::strcmp(fields[i].key, "MESSAGE") && fields[i].length < 0)
            report(std::string("idle watcher: ") + static_cast<const char*>(fields[i].value));
    return G_LOG_WRITER_HANDLED;
}
void waylandLine(const char* format, va_list args) {
    char text[1024];
    // Cuts a message at 1023 characters; the line end is taken off below.
    std::vsnprintf(text, sizeof text, format, args);
    std::string line = text;
    while (!line.empty() && line.back() == '\n') line.pop_back();
    report("idle watcher: " + line);
}

// Joins the parts through three interfaces. Idle source events enter as IdleEvents and go to
// watcher_, which decides and calls back through SaverControl to start or stop child_. The bus
// service asks and reports through ScreenSaverHost. The deadlines are kept here, because
// IdleWatcher has no clock.
class Loop : public IdleEvents, public SaverControl, public ScreenSaverHost {
public:
    Loop(IdleSource& source, SaverChild& child, bool echo, bool mapsAreActivity)
        : source_(source), child_(child), echo_(echo), mapsAreActivity_(mapsAreActivity) {}

    void serve(ScreenSaverService* service) { service_ = service; }
    int run(int signals);

    void onIdle() override {
        say("idle");
        watcher_.idle();
        // holders_ was filled by idleInhibited(), which watcher_ called while deciding to hold.
        if (watcher_.state() == IdleWatcher::State::Held) {
            say("held off: idle is inhibited by " + holders_);
            recheckAt_ = nowMilliseconds() + IdleWatcher::recheckMilliseconds;
        }
    }
    void onActive() override {
        say("active");
        // With a source that reports window maps as activity, the time since the start decides: a
        // first report 300 ms after it is taken as the saver's window, one at 2000 ms or later
        // stops the saver.
        if (!mapsAreActivity_) watcher_.active();
        else if (!watcher_.activeOrAppearing(nowMilliseconds() - startedAt_))
            say("taken as the saver's own appearing, not the user");
    }
    void onDisplayPower(bool off) override {
        say(off ? "display off" : "display on");
        watcher_.displayPower(off);
    }
    void onHeld(const std::string& why) override { say("held off: " + why); }

    bool startSaver(bool displayOff) override {
        if (!child_.start(displayOff)) return false;
        // The base for activeOrAppearing and saverActiveSeconds. watcher_ turns to Running after
        // this method has returned true, so saverActive() still answers false during the
        // activeChanged call below.
        startedAt_ = nowMilliseconds();
        say("saver started");
        if (service_) service_->activeChanged(true);
        return true;
    }
    void stopSaver() override {
        child_.stop();
        // stopTenths counts tenths of a second, hence the factor 100: 20 would give 2000 ms. run()
        // kills the saver once this time has passed.
        killAt_ = nowMilliseconds() + SaverChild::stopTenths * 100LL;
    }
    void tellDisplay(bool off) override { child_.tellDisplay(off); }
    bool idleInhibited() override {
        // Who holds it off is kept for the status echo.
        holders_.clear();
        if (service_ && !service_->inhibitors().empty()) holders_ = service_->inhibitors().describe();
        if (source_.idleInhibited()) {
            // A nameless inhibitor still needs some text, because the result below is whether
            // holders_ is empty.
            const std::string name = source_.inhibitorName();
            holders_ += (holders_.empty() ? "" : ", ") + (name.empty() ? std::string("the session") : name);
        }
        return !holders_.empty();
    }

    bool saverActive() override { return watcher_.saverAlive(); }
    unsigned saverActiveSeconds() override {
        // Whole seconds, rounded down: 2999 ms gives 2.
        return watcher_.saverAlive() ? static_cast<unsigned>((nowMilliseconds() - startedAt_) / 1000) : 0;
    }
    void simulatedActivity(const std::string& caller) override {
        say("activity simulated by " + caller);
        source_.simulateActivity();
        // Goes to active() directly, without the check for the saver's own appearing: a request
        // from an application is no window map, so it stops a saver that has just started too.
        watcher_.active();
    }
    void inhibitorsChanged(const std::string& what) override {
        say(what);
        // The last inhibitor gone: the saver comes now, not at the next look.
        if (watcher_.state() == IdleWatcher::State::Held) {
            watcher_.recheck();
            // If something else still inhibits, the state stays Held and the next look is a full
            // interval away. If the saver was started, the value is not read until the next hold
            // sets it anew.
            recheckAt_ = nowMilliseconds() + IdleWatcher::recheckMilliseconds;
        }
    }

private:
    void say(const std::string& what) const {
        if (echo_) report("idle: " + what);
    }
    void saverGone() {
        say("saver ended, status " + std::to_string(child_.lastStatus()));
        watcher_.saverEnded();
        // saverEnded() can start the next saver at once when a new idle period began during the
        // stop. Then startSaver has already announced true, and a false now would contradict it.
        if (service_ && !watcher_.saverAlive()) service_->activeChanged(false);
    }

    IdleSource& source_;
    SaverChild& child_;
    bool echo_;
    bool mapsAreActivity_;
    ScreenSaverService* service_ = nullptr;
    // Gets the Loop while it is still being built; the constructor just stores the reference and
    // calls nothing on it.
    IdleWatcher watcher_{*this};
    std::string holders_;
    // Held: when to ask about inhibitors again, in nowMilliseconds() time
    long long recheckAt_ = 0;
    long long killAt_ = 0;  // Stopping: when the saver is killed if it is still there
    long long startedAt_ = 0;
};

// One pass builds the descriptor list afresh, waits, and then handles signals, the source, the bus
// service and the deadlines in that order. Returns 0 after a stop signal and 1 when the poll or
// the source fails, ending the child first in both cases.
int Loop::run(int signals) {
    std::vector<pollfd> fds;
    for (;;) {
        // The signals stay at index 0, the source's entries follow up to sourceEnd, and the
        // service's come last. With two from the source and one from the service, sourceEnd is 3:
        // the source gets entries 1 and 2, the service entry 3.
        fds.assign(1, pollfd{signals, POLLIN, 0});
        int timeout = -1;
        // Held and Stopping exclude each other, so one deadline at most applies. It is clamped at
        // 0 because poll takes a negative timeout as no limit: a deadline 40 ms past would
        // otherwise wait forever.
        if (watcher_.state() == IdleWatcher::State::Held)
            timeout = static_cast<int>(std::max(0LL, recheckAt_ - nowMilliseconds()));
        if (watcher_.state() == IdleWatcher::State::Stopping)
            timeout = static_cast<int>(std::max(0LL, killAt_ - nowMilliseconds()));
        source_.prepare(fds, timeout);
        const std::size_t sourceEnd = fds.size();
        if (service_) service_->prepare(fds, timeout);
        // An interrupted wait counts as a pass with nothing ready, and the deadlines below are
        // still looked at.
        if (poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) {
            reportf("idle watcher: poll: %s", std::strerror(errno));
            child_.end();
            return 1;
        }
        bool stop = false;
        if (fds[0].revents & POLLIN) {
            signalfd_siginfo info{};
            // Reads until the descriptor is empty, which ends the loop because it does not block.
            // Pending SIGCHLDs can merge into one, so reap() is asked what happened instead of
            // counting them.
            while (read(signals, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
                if (info.ssi_signo != SIGCHLD) stop = true;
            // Before the source's events: if the saver ended on the same input that the source
            // reports, watcher_ is already Waiting and does not ask a finished process to stop.
            if (child_.running() && child_.reap()) saverGone();
        }
        std::string error;
        if (!source_.dispatch(fds.data() + 1, sourceEnd - 1, *this, error)) {
            report(error);
            child_.end();
            return 1;
        }
        if (service_) service_->dispatch(fds.data() + sourceEnd, fds.size() - sourceEnd);
        if (stop) {
            child_.end();
            return 0;
        }
        if (watcher_.state() == IdleWatcher::State::Stopping && nowMilliseconds() >= killAt_) {
            say("saver did not end: killed");
            child_.kill();
            // The state stays Stopping until the child is reaped. Without a new deadline the
            // timeout would be 0, and the loop would spin, killing again on each pass.
            killAt_ = nowMilliseconds() + SaverChild::stopTenths * 100LL;
        }
        if (watcher_.state() == IdleWatcher::State::Held && nowMilliseconds() >= recheckAt_) {
            watcher_.recheck();
            recheckAt_ = nowMilliseconds() + IdleWatcher::recheckMilliseconds;
        }
    }
}

// Sets the process up, then runs the loop. Returns 2 when another watcher holds the lock, 1 when
// the signals, the lock or an idle source cannot be had, and otherwise what run() returns.
int watch(int seconds, bool echo, const char* programPath) {
    // The signals are taken through a descriptor, in the one loop; blocked
    // before the session bus's library starts a thread, which inherits the mask.
    sigset_t taken;
    sigemptyset(&taken);
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGCHLD}) sigaddset(&taken, signal);
    pthread_sigmask(SIG_BLOCK, &taken, nullptr);
    const int signals = signalfd(-1, &taken, SFD_CLOEXEC | SFD_NONBLOCK);
    if (signals < 0) {
        reportf("idle watcher: signalfd: %s", std::strerror(errno));
        return 1;
    }
    g_log_set_writer_func(glibLine, nullptr, nullptr);
    wl_log_set_handler_client(waylandLine);

    const std::string path = lockPath();
    std::string holder;
    // Taken before a source is opened, so a second watcher leaves without having connected to the
    // session.
    const int lock = takeLock(path, holder);
    if (lock == -1) {
        reportf("an idle watcher already runs in this session%s%s%s (%s)", holder.empty() ? "" : " (pid ",
                holder.c_str(), holder.empty() ? "" : ")", path.c_str());
        return 2;
    }
    if (lock == -2) {
        reportf("cannot make the idle watcher's lock %s: %s", path.c_str(), std::strerror(errno));
        return 1;
    }
    heldLock = path;
    std::atexit(removeHeldLock);

    std::string reasons;
    std::unique_ptr<IdleSource> source;
    // The first kind that opens is used. The reasons of those before it are joined for the
    // message, as in "GNOME's IdleMonitor: no session bus; X11's MIT-SCREEN-SAVER: ...".
    for (const IdleSourceKind& kind : idleSourceKinds()) {
        std::string why;
        source = kind.open(seconds * 1000, why);
        if (source) break;
        reasons += std::string(reasons.empty() ? "" : "; ") + kind.name + ": " + why;
    }
    if (!source) {
        reportf("nothing tells this session's idle time (tried %s)", reasons.c_str());
        return 1;
    }
    if (echo) reportf("idle: watching %s for %d s", source->describe().c_str(), seconds);
    SaverChild child(programPath, echo);
    Loop loop(*source, child, echo, source->mapsAreActivity());
    std::string why;
    // The service is optional: without it service is null, which Loop checks before each use, and
    // the watcher runs on its source alone.
    std::unique_ptr<ScreenSaverService> service = openScreenSaverService(loop, why);
    if (echo) report("idle: " + (service ? service->describe() : "org.freedesktop.ScreenSaver not served: " + why));
    loop.serve(service.get());
    const int status = loop.run(signals);
    // Taken apart in reverse order of opening. The loop lets go of the service first, so that it
    // holds no pointer to a destroyed one.
    loop.serve(nullptr);
    service.reset();
    source.reset();
    return status;
}

}  // namespace
}  // namespace sparks::idle

// The entry that the program looks up by name, hence extern "C" and the default visibility. The
// version is compared before any other argument is used, as their meaning depends on it.
extern "C" __attribute__((visibility("default"))) int sparks_idle_watch(int contractVersion, int seconds,
                                                                        int statusEcho, const char* programPath) {
    if (contractVersion != sparks::idle::idleContractVersion) return 1;
    return sparks::idle::watch(seconds, statusEcho != 0, programPath);
}
