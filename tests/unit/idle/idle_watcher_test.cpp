// The idle watcher's logic: the saver starts once per idle period, ends when
// the user is back, a saver that fails or ends by itself never takes the
// watcher down, inhibitors hold it off, and the saver hears of the screen's
// blanking only while it runs.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "idle/IdleWatcher.h"

namespace {

using sparks::idle::IdleWatcher;
using State = IdleWatcher::State;

class Recorder : public sparks::idle::SaverControl {
public:
    bool startSaver(bool displayOff) override {
        calls.push_back(std::string("start") + (displayOff ? " off" : ""));
        return startWorks;
    }
    void stopSaver() override { calls.push_back("stop"); }
    void tellDisplay(bool off) override { calls.push_back(off ? "display off" : "display on"); }
    bool idleInhibited() override { return inhibited; }

    std::vector<std::string> take() { return std::exchange(calls, {}); }

    std::vector<std::string> calls;
    bool startWorks = true;
    bool inhibited = false;
};

using Calls = std::vector<std::string>;

TEST(IdleWatcher, StartsTheSaverAtEachIdlePeriodAndStopsItWhenTheUserIsBack) {
    Recorder r;
    IdleWatcher w(r);
    EXPECT_EQ(w.state(), State::Waiting);
    w.active();  // activity before any idle period does nothing
    EXPECT_EQ(r.take(), Calls{});
    for (int cycle = 0; cycle < 3; ++cycle) {
        SCOPED_TRACE(cycle);
        w.idle();
        EXPECT_EQ(w.state(), State::Running);
        w.idle();  // a second report while it runs starts no second saver
        EXPECT_EQ(r.take(), Calls{"start"});
        w.active();
        EXPECT_EQ(w.state(), State::Stopping);
        w.active();  // asked once
        EXPECT_EQ(r.take(), Calls{"stop"});
        w.saverEnded();
        EXPECT_EQ(w.state(), State::Waiting);
    }
}

TEST(IdleWatcher, AnIdlePeriodWhileTheLastSaverEndsStartsTheNextOnceItIsGone) {
    Recorder r;
    IdleWatcher w(r);
    w.idle();
    w.active();
    w.idle();  // a saver slow to end (killed at last), and the user idle again meanwhile
    EXPECT_EQ(r.take(), (Calls{"start", "stop"}));
    w.saverEnded();
    EXPECT_EQ(w.state(), State::Running);
    EXPECT_EQ(r.take(), Calls{"start"});
    // The user back again before it ended: no new saver.
    w.active();
    w.idle();
    w.active();
    w.saverEnded();
    EXPECT_EQ(w.state(), State::Waiting);
    EXPECT_EQ(r.take(), Calls{"stop"});
    // Held as ever where idle is inhibited.
    w.idle();
    w.active();
    w.idle();
    r.inhibited = true;
    w.saverEnded();
    EXPECT_EQ(w.state(), State::Held);
    EXPECT_EQ(r.take(), (Calls{"start", "stop"}));
}

TEST(IdleWatcher, ASaverEndedByItsOwnInputOrFailingLeavesItWaiting) {
    Recorder r;
    IdleWatcher w(r);
    // Ended by a key in the saver itself: the activity that follows asks for nothing.
    w.idle();
    w.saverEnded();
    w.active();
    EXPECT_EQ(r.take(), Calls{"start"});
    EXPECT_EQ(w.state(), State::Waiting);
    // A saver that cannot start: waiting again, for the next idle period.
    r.startWorks = false;
    w.idle();
    EXPECT_EQ(w.state(), State::Waiting);
    EXPECT_EQ(r.take(), Calls{"start"});
    w.saverEnded();  // a stray end changes nothing
    EXPECT_EQ(w.state(), State::Waiting);
    r.startWorks = true;
    w.idle();
    EXPECT_EQ(w.state(), State::Running);
    EXPECT_EQ(r.take(), Calls{"start"});
}

TEST(IdleWatcher, AnInhibitorHoldsItOffUntilItGoesOrTheUserIsBack) {
    Recorder r;
    IdleWatcher w(r);
    r.inhibited = true;
    w.idle();
    EXPECT_EQ(w.state(), State::Held);
    w.recheck();
    EXPECT_EQ(w.state(), State::Held);
    EXPECT_EQ(r.take(), Calls{});
    // Still idle when the inhibitor goes: the saver starts at the next look.
    r.inhibited = false;
    w.recheck();
    EXPECT_EQ(w.state(), State::Running);
    EXPECT_EQ(r.take(), Calls{"start"});
    w.active();
    w.saverEnded();
    r.take();
    // The user back while held: waiting for the next idle period, and a late look starts nothing.
    r.inhibited = true;
    w.idle();
    w.active();
    EXPECT_EQ(w.state(), State::Waiting);
    r.inhibited = false;
    w.recheck();
    EXPECT_EQ(w.state(), State::Waiting);
    EXPECT_EQ(r.take(), Calls{});
}

TEST(IdleWatcher, TheSaverHearsOfTheBlankedScreenWhileItRunsAndStartsKnowingIt) {
    Recorder r;
    IdleWatcher w(r);
    w.displayPower(true);  // no saver to tell
    EXPECT_EQ(r.take(), Calls{});
    EXPECT_TRUE(w.displayOff());
    w.idle();
    EXPECT_EQ(r.take(), Calls{"start off"});
    w.displayPower(true);  // told once per change
    w.displayPower(false);
    w.displayPower(true);
    EXPECT_EQ(r.take(), (Calls{"display on", "display off"}));
    w.active();
    w.displayPower(false);  // still alive while it ends
    w.saverEnded();
    w.displayPower(true);
    EXPECT_EQ(r.take(), (Calls{"stop", "display on"}));
    w.displayPower(false);
    w.idle();
    EXPECT_EQ(r.take(), Calls{"start"});
}

TEST(IdleWatcher, TheFirstActiveAtTheSaversOwnAppearingEndsNoSaverAndLaterOnesDo) {
    Recorder r;
    IdleWatcher w(r);
    // At each start the first report within the grace is the saver's own map.
    for (int cycle = 0; cycle < 2; ++cycle) {
        SCOPED_TRACE(cycle);
        w.idle();
        EXPECT_EQ(r.take(), Calls{"start"});
        EXPECT_FALSE(w.activeOrAppearing(100));
        EXPECT_EQ(w.state(), State::Running);
        EXPECT_EQ(r.take(), Calls{});
        // A second one, however soon, is the user.
        EXPECT_TRUE(w.activeOrAppearing(150));
        EXPECT_EQ(r.take(), Calls{"stop"});
        w.saverEnded();
    }
    // Past the grace the first one is the user too.
    w.idle();
    r.take();
    EXPECT_TRUE(w.activeOrAppearing(IdleWatcher::ownAppearingMilliseconds));
    EXPECT_EQ(r.take(), Calls{"stop"});
    w.saverEnded();
    // No saver running: nothing to forgive, the report is plain activity.
    r.inhibited = true;
    w.idle();
    EXPECT_EQ(w.state(), State::Held);
    EXPECT_TRUE(w.activeOrAppearing(0));
    EXPECT_EQ(w.state(), State::Waiting);
}

}  // namespace
