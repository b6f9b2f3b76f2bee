// X11: the server's own screen saver, as the MIT-SCREEN-SAVER extension
// reports it. The watcher sets the server's timeout to the watched time and
// registers a window of its own as the server's saver (so the server neither
// blanks nor tiles the screen), then follows the extension's notifications:
// "on" once the session has been idle that long, "off" at the next input or
// reset. So whatever the server honours holds the saver off too: a client's
// XScreenSaverSuspend (players, browsers, xdg-screensaver), "xset s off",
// XResetScreenSaver; and input made while the watcher was stopped is queued
// as events, not lost. The settings are put back when the watcher ends.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "idle/IdleSources.h"
#include "platform/posix/Report.h"

namespace sparks::idle {
namespace {

// How long past the watched time the status echo waits before saying the
// server holds the saver off.
constexpr int heldSayMilliseconds = 500;

bool displayLost = false;

extern "C" int onLostDisplay(Display*) {
    // Xlib ends the process after this: said once, however many calls see
    // the connection gone. The saver, if any, gets SIGTERM as its parent
    // dies (SaverChild.cpp); the lock goes with the exit (IdleMain.cpp).
    if (!displayLost) platform::posix::report("the X display went away");
    displayLost = true;
    std::exit(1);
}

// A request the server refuses (another client's saver window registered
// first, say) is no reason to end: the timer and its events still serve.
extern "C" int onXError(Display*, XErrorEvent*) { return 0; }

class X11Idle final : public IdleSource {
public:
    X11Idle(Display* display, int eventBase, int idleMilliseconds)
        : display_(display), eventBase_(eventBase), idle_(idleMilliseconds) {
        info_ = XScreenSaverAllocInfo();
        const Window root = DefaultRootWindow(display_);
        XGetScreenSaver(display_, &timeout_, &interval_, &blanking_, &exposures_);
        ownTimeout_ = std::max(1, idleMilliseconds / 1000);
        XScreenSaverSelectInput(display_, root, ScreenSaverNotifyMask);
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        XScreenSaverSetAttributes(display_, root, 0, 0, 1, 1, 0, 0, InputOnly, CopyFromParent, CWOverrideRedirect,
                                  &attributes);
        XSetScreenSaver(display_, ownTimeout_, interval_, blanking_, exposures_);
        XSync(display_, False);
        // Already on (a watcher before this one left it so): no "on" comes
        // until the next input, so the idle period is reported at once.
        if (XScreenSaverQueryInfo(display_, root, info_) && info_->state == ScreenSaverOn) idleDue_ = true;
    }
    ~X11Idle() override {
        if (displayLost) {
            XFree(info_);
            return;
        }
        // Put back what was changed, unless someone changed it since ("xset
        // s off", another timeout): theirs stands.
        int timeout = 0, interval = 0, blanking = 0, exposures = 0;
        XGetScreenSaver(display_, &timeout, &interval, &blanking, &exposures);
        if (timeout == ownTimeout_) XSetScreenSaver(display_, timeout_, interval, blanking, exposures);
        // The server's saver, on now, would be left without a window of ours:
        // ended with the watcher, as the saver is.
        if (XScreenSaverQueryInfo(display_, DefaultRootWindow(display_), info_) && info_->state == ScreenSaverOn)
            XResetScreenSaver(display_);
        XScreenSaverUnsetAttributes(display_, DefaultRootWindow(display_));
        XScreenSaverSelectInput(display_, DefaultRootWindow(display_), 0);
        XFree(info_);
        XCloseDisplay(display_);
    }
    X11Idle(const X11Idle&) = delete;
    X11Idle& operator=(const X11Idle&) = delete;

    std::string describe() const override { return "X11's MIT-SCREEN-SAVER screen saver"; }

    void prepare(std::vector<pollfd>& fds, int& timeoutMs) override {
        fds.push_back(pollfd{ConnectionNumber(display_), POLLIN, 0});
        if (idleDue_) timeoutMs = 0;
        // Only to say, once per idle stretch, that the server holds it off.
        if (idleReported_ || heldSaid_) return;
        const unsigned long now = idleNow();
        const unsigned long due = static_cast<unsigned long>(idle_) + heldSayMilliseconds;
        const int wait = now >= due ? 0 : static_cast<int>(due - now);
        timeoutMs = timeoutMs < 0 ? wait : std::min(timeoutMs, wait);
    }

    bool dispatch(const pollfd* fds, std::size_t count, IdleEvents& events, std::string& error) override {
        if (count > 0 && (fds[0].revents & (POLLHUP | POLLERR))) {
            displayLost = true;
            error = "the X display went away";
            return false;
        }
        if (idleDue_) {
            idleDue_ = false;
            idleReported_ = true;
            events.onIdle();
        }
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type != eventBase_ + ScreenSaverNotify) continue;
            const auto& notify = reinterpret_cast<const XScreenSaverNotifyEvent&>(event);
            if (notify.state == ScreenSaverOn && !idleReported_) {
                idleReported_ = true;
                events.onIdle();
            } else if (notify.state == ScreenSaverOff && idleReported_) {
                idleReported_ = false;
                heldSaid_ = false;
                events.onActive();
            }
        }
        if (!idleReported_) {
            const unsigned long now = idleNow();
            if (now < last_) heldSaid_ = false;
            last_ = now;
            if (!heldSaid_ && now >= static_cast<unsigned long>(idle_) + heldSayMilliseconds) {
                heldSaid_ = true;
                int timeout = 0, interval = 0, blanking = 0, exposures = 0;
                XGetScreenSaver(display_, &timeout, &interval, &blanking, &exposures);
                events.onHeld(timeout == 0 ? "the X server's screen saver is off (xset s off)"
                              : timeout > ownTimeout_
                                  ? "the X server's screen saver timeout is " + std::to_string(timeout) + " s"
                                  : "the X server's screen saver is suspended (a client's XScreenSaverSuspend)");
            }
        }
        return true;
    }

    void simulateActivity() override {
        XResetScreenSaver(display_);
        XFlush(display_);
    }

private:
    unsigned long idleNow() {
        if (!XScreenSaverQueryInfo(display_, DefaultRootWindow(display_), info_)) return last_;
        return info_->idle;
    }

    Display* display_;
    int eventBase_;
    int idle_;
    XScreenSaverInfo* info_ = nullptr;
    int timeout_ = 0, interval_ = 0, blanking_ = 0, exposures_ = 0;  // the server's, to put back
    int ownTimeout_ = 0;
    bool idleReported_ = false;
    bool heldSaid_ = false;
    bool idleDue_ = false;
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
    XSetErrorHandler(onXError);
    return std::make_unique<X11Idle>(display, eventBase, idleMilliseconds);
}

}  // namespace sparks::idle
