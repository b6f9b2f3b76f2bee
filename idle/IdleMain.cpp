// `sparks --idle SECONDS`: the module's entry and the watcher's one loop. It
// waits on the idle source, the stop signals and the saver's end together, in
// one poll, and hands what comes to IdleWatcher.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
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

namespace sparks::idle {
namespace {

long long nowMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

// One watcher per session: the session is the display it watches.
std::string lockPath() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* x11 = std::getenv("DISPLAY");
    std::string session = wayland && *wayland ? wayland : x11 && *x11 ? x11 : "session";
    for (char& c : session)
        if (c == '/') c = '_';
    if (runtime && *runtime) return std::string(runtime) + "/sparks-idle-" + session + ".lock";
    return "/tmp/sparks-idle-" + std::to_string(getuid()) + "-" + session + ".lock";
}

// Holds the session's lock for the life of the process; -1 when another
// watcher holds it (its pid in `holder`), -2 when it cannot be made.
int takeLock(const std::string& path, std::string& holder) {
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
    if (ftruncate(fd, 0) == 0 && pwrite(fd, pid.data(), pid.size(), 0) < 0) {
        // The pid is only for the message a second watcher gives.
    }
    return fd;
}

class Loop : public IdleEvents, public SaverControl {
public:
    Loop(IdleSource& source, SaverChild& child, bool echo) : source_(source), child_(child), echo_(echo) {}

    int run(int signals);

    void onIdle() override {
        say("idle");
        watcher_.idle();
        if (watcher_.state() == IdleWatcher::State::Held) {
            say("held off: idle is inhibited");
            recheckAt_ = nowMilliseconds() + IdleWatcher::recheckMilliseconds;
        }
    }
    void onActive() override {
        say("active");
        watcher_.active();
    }
    void onDisplayPower(bool off) override {
        say(off ? "display off" : "display on");
        watcher_.displayPower(off);
    }

    bool startSaver(bool displayOff) override {
        if (!child_.start(displayOff)) return false;
        say("saver started");
        return true;
    }
    void stopSaver() override {
        child_.stop();
        killAt_ = nowMilliseconds() + SaverChild::stopTenths * 100LL;
    }
    void tellDisplay(bool off) override { child_.tellDisplay(off); }
    bool idleInhibited() override { return source_.idleInhibited(); }

private:
    void say(const char* what) const {
        if (!echo_) return;
        std::fprintf(stderr, "sparks: idle: %s\n", what);
        std::fflush(stderr);
    }

    IdleSource& source_;
    SaverChild& child_;
    bool echo_;
    IdleWatcher watcher_{*this};
    long long recheckAt_ = 0;
    long long killAt_ = 0;  // Stopping: when the saver is killed if it is still there
};

int Loop::run(int signals) {
    std::vector<pollfd> fds;
    for (;;) {
        fds.assign(1, pollfd{signals, POLLIN, 0});
        int timeout = -1;
        if (watcher_.state() == IdleWatcher::State::Held)
            timeout = static_cast<int>(std::max(0LL, recheckAt_ - nowMilliseconds()));
        if (watcher_.state() == IdleWatcher::State::Stopping)
            timeout = static_cast<int>(std::max(0LL, killAt_ - nowMilliseconds()));
        source_.prepare(fds, timeout);
        if (poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) {
            std::fprintf(stderr, "sparks: idle watcher: poll: %s\n", std::strerror(errno));
            child_.end();
            return 1;
        }
        bool stop = false;
        if (fds[0].revents & POLLIN) {
            signalfd_siginfo info{};
            while (read(signals, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
                if (info.ssi_signo != SIGCHLD) stop = true;
            if (child_.running() && child_.reap()) {
                say(("saver ended, status " + std::to_string(child_.lastStatus())).c_str());
                watcher_.saverEnded();
            }
        }
        std::string error;
        if (!source_.dispatch(fds.data() + 1, fds.size() - 1, *this, error)) {
            std::fprintf(stderr, "sparks: %s\n", error.c_str());
            child_.end();
            return 1;
        }
        if (stop) {
            child_.end();
            return 0;
        }
        if (watcher_.state() == IdleWatcher::State::Stopping && nowMilliseconds() >= killAt_) {
            say("saver did not end: killed");
            child_.kill();
            killAt_ = nowMilliseconds() + SaverChild::stopTenths * 100LL;
        }
        if (watcher_.state() == IdleWatcher::State::Held && nowMilliseconds() >= recheckAt_) {
            watcher_.recheck();
            recheckAt_ = nowMilliseconds() + IdleWatcher::recheckMilliseconds;
        }
    }
}

int watch(int seconds, bool echo, const char* programPath) {
    // The signals are taken through a descriptor, in the one loop; blocked
    // before the session bus's library starts a thread, which inherits the mask.
    sigset_t taken;
    sigemptyset(&taken);
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGCHLD}) sigaddset(&taken, signal);
    pthread_sigmask(SIG_BLOCK, &taken, nullptr);
    const int signals = signalfd(-1, &taken, SFD_CLOEXEC | SFD_NONBLOCK);
    if (signals < 0) {
        std::fprintf(stderr, "sparks: idle watcher: signalfd: %s\n", std::strerror(errno));
        return 1;
    }

    const std::string path = lockPath();
    std::string holder;
    const int lock = takeLock(path, holder);
    if (lock == -1) {
        std::fprintf(stderr, "sparks: an idle watcher already runs in this session%s%s%s (%s)\n",
                     holder.empty() ? "" : " (pid ", holder.c_str(), holder.empty() ? "" : ")", path.c_str());
        return 2;
    }
    if (lock == -2) {
        std::fprintf(stderr, "sparks: cannot make the idle watcher's lock %s: %s\n", path.c_str(),
                     std::strerror(errno));
        return 1;
    }

    std::string reasons;
    std::unique_ptr<IdleSource> source;
    for (const IdleSourceKind& kind : idleSourceKinds()) {
        std::string why;
        source = kind.open(seconds * 1000, why);
        if (source) break;
        reasons += std::string(reasons.empty() ? "" : "; ") + kind.name + ": " + why;
    }
    if (!source) {
        std::fprintf(stderr, "sparks: nothing tells this session's idle time (tried %s)\n", reasons.c_str());
        unlink(path.c_str());
        return 1;
    }
    if (echo) std::fprintf(stderr, "sparks: idle: watching %s for %d s\n", source->describe().c_str(), seconds);
    SaverChild child(programPath, echo);
    Loop loop(*source, child, echo);
    const int status = loop.run(signals);
    source.reset();
    unlink(path.c_str());
    return status;
}

}  // namespace
}  // namespace sparks::idle

extern "C" __attribute__((visibility("default"))) int sparks_idle_watch(int contractVersion, int seconds,
                                                                        int statusEcho, const char* programPath) {
    if (contractVersion != sparks::idle::idleContractVersion) return 1;
    return sparks::idle::watch(seconds, statusEcho != 0, programPath);
}
