#include "platform/idle/IdleWatcher.h"

namespace platform::idle {

void IdleWatcher::start() {
    // A saver that cannot start leaves the watcher waiting for the next idle
    // period, which only comes after the user has been active again.
    state_ = control_.startSaver(displayOff_) ? State::Running : State::Waiting;
}

void IdleWatcher::idle() {
    if (state_ != State::Waiting) return;
    if (control_.idleInhibited()) {
        state_ = State::Held;
        return;
    }
    start();
}

void IdleWatcher::active() {
    switch (state_) {
    case State::Held: state_ = State::Waiting; break;
    case State::Running:
        control_.stopSaver();
        state_ = State::Stopping;
        break;
    case State::Waiting:
    case State::Stopping: break;
    }
}

void IdleWatcher::saverEnded() {
    if (saverAlive()) state_ = State::Waiting;
}

void IdleWatcher::recheck() {
    if (state_ == State::Held && !control_.idleInhibited()) start();
}

void IdleWatcher::displayPower(bool off) {
    if (off == displayOff_) return;
    displayOff_ = off;
    if (saverAlive()) control_.tellDisplay(off);
}

}  // namespace platform::idle
