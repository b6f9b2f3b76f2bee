#pragma once
// The saver the watcher runs: the same program's "/S", as a child process.
#include <sys/types.h>

#include <string>

namespace sparks::idle {

class SaverChild {
public:
    // How long a saver asked to end may take before it is killed: it covers
    // the screen, so the user must not be kept out by one that hangs.
    static constexpr int stopTenths = 50;

    SaverChild(std::string programPath, bool statusEcho) : program_(std::move(programPath)), statusEcho_(statusEcho) {}

    // Starts it; false, with the reason on stderr, when it cannot be started.
    // displayOff: it is told at once that the screen is blanked.
    bool start(bool displayOff);
    // SIGTERM, as a host stops a saver.
    void stop();
    // SIGKILL, for a saver that did not end on stop() in time.
    void kill();
    // SIGUSR1 when the screen was blanked, SIGUSR2 when lit again.
    void tellDisplay(bool off);
    // Collects the child if it ended; true when it did (or none runs).
    bool reap();
    // How the last saver collected ended: its exit status, or 128 + the signal.
    int lastStatus() const { return lastStatus_; }
    // Stops it and waits for its end (SIGKILL after a few seconds).
    void end();
    bool running() const { return pid_ > 0; }

private:
    std::string program_;
    bool statusEcho_;
    pid_t pid_ = 0;
    int lastStatus_ = 0;
};

}  // namespace sparks::idle
