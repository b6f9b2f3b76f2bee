#include "platform/posix/StopSignals.h"

#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <csignal>

namespace platform::posix {
namespace {

volatile std::sig_atomic_t pumpRunning = 0;
volatile std::sig_atomic_t stopPending = 0;
volatile std::sig_atomic_t displayOff = 0;

// How long the pump has to take a stop signal before the handler ends the
// program itself. The pump may be held in the window system's library, waiting
// on a server that does not answer (stopped, hung); the clean-up it would run
// could not reach that server anyway, which drops the program's windows,
// grabs and pointer with its connection.
constexpr suseconds_t kPumpGraceMicros = 400000;

extern "C" void onGraceOver(int) { _exit(0); }

extern "C" void onStopSignal(int) {
    if (!pumpRunning) _exit(0);
    if (stopPending) return;
    stopPending = 1;
    struct sigaction action {};
    action.sa_handler = onGraceOver;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, nullptr);
    itimerval grace{};
    grace.it_value.tv_usec = kPumpGraceMicros;
    setitimer(ITIMER_REAL, &grace, nullptr);
}

extern "C" void onDisplaySignal(int signal) { displayOff = signal == displayOffSignal ? 1 : 0; }

constexpr int stopSignals[] = {SIGTERM, SIGINT, SIGHUP};

}  // namespace

void installStopSignals() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : stopSignals) sigaddset(&action.sa_mask, signal);
    action.sa_flags = SA_RESTART;
    for (int signal : stopSignals) {
        struct sigaction previous {};
        sigaction(signal, &action, &previous);
        // A signal ignored by whoever started us (nohup) stays ignored.
        if (previous.sa_handler == SIG_IGN) sigaction(signal, &previous, nullptr);
    }
    struct sigaction display {};
    display.sa_handler = onDisplaySignal;
    sigemptyset(&display.sa_mask);
    display.sa_flags = SA_RESTART;
    sigaction(displayOffSignal, &display, nullptr);
    sigaction(displayOnSignal, &display, nullptr);
    // A host that started us with them blocked could never stop us; one that
    // came before this point is carried out now (the idle watcher starts the
    // saver with the display signals blocked for that reason).
    sigset_t stops;
    sigemptyset(&stops);
    for (int signal : stopSignals) sigaddset(&stops, signal);
    sigaddset(&stops, displayOffSignal);
    sigaddset(&stops, displayOnSignal);
    pthread_sigmask(SIG_UNBLOCK, &stops, nullptr);
}

bool sessionDisplayOff() { return displayOff != 0; }

bool takeStopSignal() {
    pumpRunning = 1;
    if (!stopPending) return false;
    stopPending = 0;  // the grace timer keeps running: the end it starts must not hang either
    return true;
}

}  // namespace platform::posix
