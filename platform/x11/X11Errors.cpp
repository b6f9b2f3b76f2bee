// X error policy: protocol errors are expected (other clients destroy windows
// we still name, a preview host goes away) and must never end the saver; a
// lost connection leaves nothing to draw on, so that one ends the run with
// status 1 and one line.
#include <X11/Xlib-xcb.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <atomic>

#include "platform/posix/Report.h"
#include "platform/x11/X11Platform.h"
#include "platform/x11/X11State.h"

namespace platform::x11 {
namespace {

std::atomic<unsigned long> errorCount{0};
std::atomic<bool> lostSaid{false};
void (*onLost)(void*) = nullptr;
void* onLostData = nullptr;

int recordAndIgnore(Display*, XErrorEvent*) {
    errorCount.fetch_add(1);
    return 0;
}

void sayLost() {
    static const char line[] = "sparks: lost the connection to the X display\n";
    // Not stdio, which may be mid-call on the stack that got here; and never
    // waiting for a stderr nobody reads, which would hold the end for good.
    if (!lostSaid.exchange(true)) posix::reportWithoutStdio(line, sizeof line - 1);
}

// How deep the main thread is in the layer's own calls that may return from
// a lost connection (the pump's reads, the layer's round trips); Xlib's own
// code copes with that. Inside other libraries' calls (the GL library reading
// its replies) Xlib cannot carry on, and the program ends there.
int returnableDepth = 0;

// Xlib's handler of a lost connection, called from inside whichever Xlib
// call found it. It says so; in one of the layer's own calls it asks for the
// end of the run and returns (the exit handler below returns too), and Xlib
// treats the connection as closed from then on, so the program's calls on it
// do nothing. Anywhere else the program ends here, with status 1.
int lostConnection(Display*) {
    // GLUT's connection, on its helper thread: the main thread reports it.
    parkIfHelperThread();
    sayLost();
    if (returnableDepth == 0 || !onLost) _exit(1);
    onLost(onLostData);
    return 0;
}

void carryOnAfterLoss(Display*, void*) {}

int displaySocket = -1;
struct sigaction previousSegv {};
struct sigaction previousBus {};

// A dying server closes its clients' sockets one after another, so the fault
// may come from another connection's (GLUT's) before ours shows it.
constexpr int kHangUpWaitMs = 250;

// Whether the server has closed the program's connection, or does so within
// kHangUpWaitMs: its socket is hung up even when unread events wait in it.
// Safe in a signal handler.
bool serverHungUp() {
    if (displaySocket < 0) return false;
    pollfd p{displaySocket, POLLRDHUP, 0};
    return poll(&p, 1, kHangUpWaitMs) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

// The GL library reads some of the server's replies without checking that
// they came, and faults when the server died in between. With the display
// gone that is the lost connection, said as such; any other fault takes its
// usual course (the handler steps aside and the fault repeats).
extern "C" void onFault(int signal, siginfo_t*, void*) {
    if (serverHungUp()) {
        sayLost();
        _exit(1);  // a fault's handler cannot return to where it came from
    }
    sigaction(signal, signal == SIGSEGV ? &previousSegv : &previousBus, nullptr);
}

// Writing to a server that has gone must fail as a lost connection (Xlib's
// handler), not kill the program by SIGPIPE. A handler, not SIG_IGN, so that
// programs started from here (xdg-open) still get the usual default.
extern "C" void onBrokenPipe(int) {}

}  // namespace

void watchForLostDisplay(Display* display) {
    displaySocket = ConnectionNumber(display);
    XSetIOErrorExitHandler(display, carryOnAfterLoss, nullptr);
    struct sigaction pipe {};
    pipe.sa_handler = onBrokenPipe;
    sigemptyset(&pipe.sa_mask);
    pipe.sa_flags = SA_RESTART;
    sigaction(SIGPIPE, &pipe, nullptr);
    struct sigaction action {};
    action.sa_sigaction = onFault;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigaction(SIGSEGV, &action, &previousSegv);
    sigaction(SIGBUS, &action, &previousBus);
}

void whenConnectionLost(void (*notice)(void*), void* data) {
    onLost = notice;
    onLostData = data;
}

LossReturns::LossReturns() { ++returnableDepth; }
LossReturns::~LossReturns() { --returnableDepth; }

void checkConnection(Display* display) {
    LossReturns returns;
    if (xcb_connection_has_error(XGetXCBConnection(display))) {
        lostConnection(display);
        return;
    }
    // A round trip: a server that has gone away shows here, through Xlib's
    // handler.
    XSync(display, False);
}

void installErrorHandlers() {
    XSetErrorHandler(recordAndIgnore);
    XSetIOErrorHandler(lostConnection);
}

ErrorTrap::ErrorTrap(Display* display) : display_(display) {
    XSync(display_, False);  // earlier requests' errors are not ours to report
    start_ = errorCount.load();
}

bool ErrorTrap::failed() {
    XSync(display_, False);
    return errorCount.load() != start_;
}

}  // namespace platform::x11
