#pragma once
// The logic of `sparks --idle`, with no display and no process in it: what
// to do when the session reports the user idle or active again, when the
// saver ends and when the screen is blanked. The loop (IdleMain.cpp) feeds it
// the events of an idle source and carries out what it asks through
// SaverControl.
namespace sparks::idle {

// What the watcher does to the world.
class SaverControl {
public:
    virtual ~SaverControl() = default;
    // Starts the saver; false when it could not be started. displayOff: the
    // screen is blanked now, so the saver starts with its drawing held back.
    virtual bool startSaver(bool displayOff) = 0;
    // Asks the running saver to end, as a stop signal does.
    virtual void stopSaver() = 0;
    // Tells the running saver the screen was blanked (true) or lit again.
    virtual void tellDisplay(bool off) = 0;
    // Whether something in the session holds idle off now (a video playing).
    virtual bool idleInhibited() = 0;
};

class IdleWatcher {
public:
    enum class State {
        Waiting,   // for the session to be idle
        Held,      // idle, but something inhibits it: asked again every recheckMilliseconds
        Running,   // the saver runs
        Stopping,  // the saver was asked to end and has not yet
    };
    static constexpr int recheckMilliseconds = 5000;
    // Some compositors (cage) report the user back whenever a window maps,
    // the saver's own included: there, the first report this soon after the
    // saver's start is taken as its appearing. Input meant for it reaches the
    // saver itself, which ends on it.
    static constexpr long long ownAppearingMilliseconds = 2000;

    explicit IdleWatcher(SaverControl& control) : control_(control) {}

    // The session has been idle for the watched time.
    void idle();
    // The user is active again, wherever the input went.
    void active();
    // The user is active again, from a source that also reports a window's
    // map so: `sinceStart`, the milliseconds since the saver started. False
    // when it was taken as the saver's own appearing and ended nothing.
    bool activeOrAppearing(long long sinceStart);
    // The saver's process ended, however it did.
    void saverEnded();
    // Held: the time to ask about inhibitors again has come.
    void recheck();
    // The screen was blanked (true) or lit again.
    void displayPower(bool off);

    State state() const { return state_; }
    bool displayOff() const { return displayOff_; }
    // Whether the saver's process exists (Running or Stopping).
    bool saverAlive() const { return state_ == State::Running || state_ == State::Stopping; }

private:
    void start();

    SaverControl& control_;
    State state_ = State::Waiting;
    bool displayOff_ = false;
    bool idleWhileStopping_ = false;
    bool appearingSeen_ = false;  // Running: the saver's own appearing was taken
};

}  // namespace sparks::idle
