#include "idle/IdleWatcher.h"

namespace sparks::idle {

void IdleWatcher::start() {
    // A saver that cannot start leaves the watcher waiting for the next idle
    // period, which only comes after the user has been active again.
    state_ = control_.startSaver(displayOff_) ? State::Running : State::Waiting;
    appearingSeen_ = false;
}

void IdleWatcher::idle() {
    // A new idle period while the last saver is still ending: it is started
    // once that one is gone.
    if (state_ == State::Stopping) idleWhileStopping_ = true;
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
    case State::Stopping: idleWhileStopping_ = false; break;
    case State::Waiting: break;
    }
}

bool IdleWatcher::activeOrAppearing(long long sinceStart) {
    if (state_ == State::Running && !appearingSeen_ && sinceStart >= 0 && sinceStart < ownAppearingMilliseconds) {
        appearingSeen_ = true;
        return false;
    }
    active();
    return true;
}

void IdleWatcher::saverEnded() {
    if (!saverAlive()) return;
    const bool again = state_ == State::Stopping && idleWhileStopping_;
    idleWhileStopping_ = false;
    state_ = State::Waiting;
    if (again) idle();
}

void IdleWatcher::recheck() {
    if (state_ == State::Held && !control_.idleInhibited()) start();
}

void IdleWatcher::displayPower(bool off) {
    if (off == displayOff_) return;
    displayOff_ = off;
    if (saverAlive()) control_.tellDisplay(off);
}

}  // namespace sparks::idle
