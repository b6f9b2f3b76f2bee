// The event pump: X events become WindowEvents calls and window messages, then
// due timers tick. Handlers may pump again from inside a call, so nothing here
// holds a reference into the window table across a callback.
#include <poll.h>
#include <pthread.h>

#include <algorithm>
#include <csignal>
#include <optional>

#include "platform/Clock.h"
#include "platform/posix/KeyCharacter.h"
#include "platform/x11/X11Platform.h"
#include "platform/x11/X11State.h"

namespace platform::x11 {
namespace {

WindowEvents* eventsOf(X11State& s, Window w) {
    if (s.ending()) return nullptr;
    WindowRecord* r = s.live(toHandle(w));
    return r ? r->events : nullptr;
}

void sendMessage(X11State& s, Window w, std::uint32_t msg, std::int32_t lParam) {
    const WindowRecord* r = s.find(toHandle(w));
    if (r && r->proc) r->proc(toHandle(w), msg, 0, lParam);
}

void onKeyPress(X11State& s, XKeyEvent& key) {
    WindowEvents* events = eventsOf(s, key.window);
    if (!events) return;
    events->onKeyDown(static_cast<int>(key.keycode));
    // The key's symbol with shift level and group applied; whether it types a
    // character is decided from the symbol, not from the locale's text.
    KeySym keysym = NoSymbol;
    char text[8];
    XLookupString(&key, text, sizeof text, &keysym, nullptr);
    const std::optional<char32_t> character = posix::keyCharacter(keysym, (key.state & ControlMask) != 0);
    if (character && (events = eventsOf(s, key.window))) events->onKeyPress(static_cast<int>(*character));
}

void onConfigure(X11State& s, const XConfigureEvent& configure) {
    WindowRecord* r = s.live(toHandle(configure.window));
    if (!r) return;
    const bool resized = configure.width != r->knownWidth || configure.height != r->knownHeight;
    r->knownWidth = configure.width;
    r->knownHeight = configure.height;
    // A size other than 1 comes from somebody else resizing it: 0 no longer
    // holds. Not so for an event the server sent before it had our last
    // resize: that one still tells of the size before it.
    const bool afterOurResize = static_cast<long>(configure.serial - r->resizeSerial) >= 0;
    if (afterOurResize && configure.width != 1) r->zeroWidth = false;
    if (afterOurResize && configure.height != 1) r->zeroHeight = false;
    const int width = r->zeroWidth ? 0 : configure.width;
    const int height = r->zeroHeight ? 0 : configure.height;
    watchCoverage(*r);  // the manager is still at work on it
    WindowEvents* events = eventsOf(s, configure.window);
    if (resized && events) events->onResize();
    sendMessage(s, configure.window, WM_SIZE, (width & 0xFFFF) | ((height & 0xFFFF) << 16));
}

void onDestroyed(X11State& s, Window w) {
    WindowRecord* r = s.find(toHandle(w));
    if (!r || r->dead) return;
    r->dead = true;  // later calls on it do nothing
    dropVeil(s, *r);
    dropContextOf(s, w);
    s.timers.stop(toHandle(w));
    sendMessage(s, w, WM_DESTROY, 0);
}

void onClientMessage(X11State& s, const XClientMessageEvent& message) {
    if (message.message_type != s.atoms.wmProtocols || message.format != 32 ||
        static_cast<Atom>(message.data.l[0]) != s.atoms.wmDeleteWindow)
        return;
    if (!s.live(toHandle(message.window))) return;
    if (WindowEvents* events = eventsOf(s, message.window)) events->onClose();
    else sendMessage(s, message.window, WM_CLOSE, 0);
}

void dispatchEvent(X11State& s, XEvent& ev) {
    switch (ev.type) {
    case KeyPress: onKeyPress(s, ev.xkey); break;
    case KeyRelease:
        if (WindowEvents* events = eventsOf(s, ev.xkey.window)) events->onKeyUp(static_cast<int>(ev.xkey.keycode));
        break;
    case MotionNotify:
        if (WindowEvents* events = eventsOf(s, ev.xmotion.window)) events->onMouseMove();
        break;
    case ButtonRelease:
        if (!posix::isButtonRelease(ev.xbutton.button)) break;  // a wheel notch
        if (WindowEvents* events = eventsOf(s, ev.xbutton.window)) events->onMouseUp();
        break;
    case MappingNotify:
        XRefreshKeyboardMapping(&ev.xmapping);  // a changed layout names keys anew
        break;
    case ConfigureNotify:
        if (ev.xconfigure.event == ev.xconfigure.window) onConfigure(s, ev.xconfigure);
        break;
    case Expose:
        if (ev.xexpose.count == 0 && s.live(toHandle(ev.xexpose.window)))
            sendMessage(s, ev.xexpose.window, WM_PAINT, 0);
        break;
    case DestroyNotify: onDestroyed(s, ev.xdestroywindow.window); break;
    case MapNotify:
        if (ev.xmap.event == ev.xmap.window) {
            WindowRecord* r = s.live(toHandle(ev.xmap.window));
            if (!r) break;
            if (r->raiseOnMap) raiseAndFocus(s, ev.xmap.window);  // viewable now, so focus can go to it
            takeInput(s, ev.xmap.window, *r);
            // Managed now, so the manager hears the request rather than dropping it.
            if (r->spanMonitors) spanAllMonitors(s, ev.xmap.window);
            watchCoverage(*r);
        }
        break;
    case UnmapNotify:
        if (ev.xunmap.event == ev.xunmap.window) keepTakenWindowMapped(s, ev.xunmap.window);
        break;
    case ReparentNotify:
        if (ev.xreparent.event == ev.xreparent.window && ev.xreparent.parent == s.root)
            keepTakenWindowMapped(s, ev.xreparent.window);
        break;
    case ClientMessage: onClientMessage(s, ev.xclient); break;
    default: break;
    }
}

// What is queued or readable now, then the due timers; how many events and
// ticks it handled. Once the end of the run is requested it handles nothing
// more (the rest stays queued).
bool anyPending(X11State& s) {
    LossReturns returns;
    return XPending(s.display) > 0;
}

int handlePending(X11State& s) {
    int handled = 0;
    while (!s.ending() && anyPending(s)) {
        XEvent ev;
        XNextEvent(s.display, &ev);
        ++handled;
        dispatchEvent(s, ev);
        if (!s.display) return handled;
    }
    if (s.ending()) return handled;
    judgeCoverage(s);
    for (auto& [w, r] : s.windows)
        if (!r.dead && r.shown && r.grabInput && !(r.keyboardGrabbed && r.pointerGrabbed)) takeInput(s, w, r);
    s.timers.fireDue([&s, &handled](WindowHandle w) {
        ++handled;
        if (WindowEvents* events = eventsOf(s, toWindow(w))) events->onTimer();
    });
    return handled;
}

// Microseconds from now to `untilMicros` or to the next timer, whichever is first.
std::int64_t waitLeft(const X11State& s, std::int64_t untilMicros) {
    std::int64_t left = untilMicros - pacingClockMicros();
    if (const auto due = s.timers.nextDue())
        left = std::min<std::int64_t>(
            left,
            std::chrono::duration_cast<std::chrono::microseconds>(*due - std::chrono::steady_clock::now()).count());
    return left;
}

}  // namespace

void X11Platform::processPendingEvents() {
    X11State& s = *s_;
    if (!s.display || endRequested()) return;
    carryOutStopSignal();
    handlePending(s);
}

// The stop signals stay blocked from the last look for one until the wait
// begins, and ppoll lets them in: one that comes in between cuts the wait
// short (EINTR) rather than waiting out its whole length. The monitor coming
// on counts as something that came.
void X11Platform::waitForEvents(std::int64_t untilMicros) {
    X11State& s = *s_;
    if (!s.display || endRequested()) return;
    carryOutStopSignal();
    if (handlePending(s) > 0 || !s.display || endRequested()) return;
    sigset_t stops;
    sigemptyset(&stops);
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&stops, signal);
    for (;;) {
        {
            LossReturns returns;
            XFlush(s.display);
        }
        sigset_t previous;
        pthread_sigmask(SIG_BLOCK, &stops, &previous);
        carryOutStopSignal();
        if (endRequested()) {
            pthread_sigmask(SIG_SETMASK, &previous, nullptr);
            return;
        }
        // While the monitor is off the wait is cut into slices, so that its
        // coming on ends the wait as an event would (DPMS sends none).
        const bool off = !displayOn(s);
        const std::int64_t left =
            off ? std::min<std::int64_t>(waitLeft(s, untilMicros), 100000) : waitLeft(s, untilMicros);
        if (left > 0 && XEventsQueued(s.display, QueuedAlready) == 0) {
            pollfd connection{ConnectionNumber(s.display), POLLIN, 0};
            const timespec wait{static_cast<time_t>(left / 1000000), static_cast<long>(left % 1000000) * 1000};
            ppoll(&connection, 1, &wait, &previous);
        }
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        carryOutStopSignal();
        if (handlePending(s) > 0 || !s.display || endRequested() || pacingClockMicros() >= untilMicros) return;
        if (off && displayOn(s)) return;
    }
}

void X11Platform::startTimer(WindowHandle w, int intervalMs) {
    X11State& s = *s_;
    if (s.live(w)) s.timers.start(w, intervalMs);
}

}  // namespace platform::x11
