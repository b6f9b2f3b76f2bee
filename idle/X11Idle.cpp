// X11: the MIT-SCREEN-SAVER extension's idle time (the time since the last
// input the server had from any device), read when the watched time would be
// reached and, once it has been, a few times a second until it falls again.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "idle/IdleSources.h"

namespace sparks::idle {
namespace {

constexpr int activePollMilliseconds = 250;

extern "C" int onLostDisplay(Display*) {
    // Xlib ends the process after this; the saver, if any, gets SIGTERM
    // as its parent dies (SaverChild.cpp).
    std::fputs("sparks: the X display went away\n", stderr);
    std::exit(1);
}

class X11Idle final : public IdleSource {
public:
    X11Idle(Display* display, int idleMilliseconds) : display_(display), idle_(idleMilliseconds) {
        info_ = XScreenSaverAllocInfo();
    }
    ~X11Idle() override {
        XFree(info_);
        XCloseDisplay(display_);
    }
    X11Idle(const X11Idle&) = delete;
    X11Idle& operator=(const X11Idle&) = delete;

    std::string describe() const override { return "X11's MIT-SCREEN-SAVER idle time"; }

    void prepare(std::vector<pollfd>& fds, int& timeoutMs) override {
        fds.push_back(pollfd{ConnectionNumber(display_), POLLIN, 0});
        const unsigned long now = idleNow();
        int wait = activePollMilliseconds;
        if (!idleReported_) wait = now >= static_cast<unsigned long>(idle_) ? 0 : idle_ - static_cast<int>(now);
        timeoutMs = timeoutMs < 0 ? wait : std::min(timeoutMs, wait);
    }

    bool dispatch(const pollfd* fds, std::size_t count, IdleEvents& events, std::string& error) override {
        if (count > 0 && (fds[0].revents & (POLLHUP | POLLERR))) {
            error = "the X display went away";
            return false;
        }
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
        }
        const unsigned long now = idleNow();
        if (!idleReported_ && now >= static_cast<unsigned long>(idle_)) {
            idleReported_ = true;
            events.onIdle();
        } else if (idleReported_ && now < last_) {
            idleReported_ = false;
            events.onActive();
        }
        last_ = now;
        return true;
    }

private:
    unsigned long idleNow() {
        if (!XScreenSaverQueryInfo(display_, DefaultRootWindow(display_), info_)) return last_;
        return info_->idle;
    }

    Display* display_;
    int idle_;
    XScreenSaverInfo* info_ = nullptr;
    bool idleReported_ = false;
    unsigned long last_ = 0;
};

// Whether a Wayland compositor takes connections where WAYLAND_DISPLAY names
// one, found as the Wayland library finds it (a path, or a name in
// XDG_RUNTIME_DIR); a plain socket, so that the watcher needs no Wayland
// library where it is built without its Wayland source.
bool waylandCompositorAnswers(const char* display) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string path = display[0] == '/'     ? display
                             : runtime && *runtime ? std::string(runtime) + "/" + display
                                                   : "";
    sockaddr_un address{};
    if (path.empty() || path.size() >= sizeof address.sun_path) return false;
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, path.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool answers = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return answers;
}

}  // namespace

std::unique_ptr<IdleSource> openX11Idle(int idleMilliseconds, std::string& why) {
    // Under a Wayland compositor DISPLAY is XWayland's, whose idle time sees
    // only the input X windows get: the saver would start while the user
    // types into native windows.
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (wayland && *wayland && waylandCompositorAnswers(wayland)) {
        why = "a Wayland session, where XWayland's idle time misses the input of Wayland windows";
        return nullptr;
    }
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) {
        why = "DISPLAY is not set";
        return nullptr;
    }
    Display* display = XOpenDisplay(name);
    if (!display) {
        why = std::string("cannot open display '") + name + "'";
        return nullptr;
    }
    int eventBase = 0, errorBase = 0;
    if (!XScreenSaverQueryExtension(display, &eventBase, &errorBase)) {
        XCloseDisplay(display);
        why = std::string("display '") + name + "' has no MIT-SCREEN-SAVER extension";
        return nullptr;
    }
    XSetIOErrorHandler(onLostDisplay);
    return std::make_unique<X11Idle>(display, idleMilliseconds);
}

}  // namespace sparks::idle
