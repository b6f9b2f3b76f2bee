#include "idle/SaverChild.h"

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include "platform/posix/Report.h"
#include "platform/posix/StopSignals.h"

namespace sparks::idle {

bool SaverChild::start(bool displayOff) {
    char saver[] = "/S";
    char status[] = "--status";
    char* argv[] = {program_.data(), saver, statusEcho_ ? status : nullptr, nullptr};
    // The display signals stay blocked across exec until the saver has its
    // handlers, so one sent at once is kept pending rather than killing it.
    sigset_t childMask;
    sigemptyset(&childMask);
    sigaddset(&childMask, platform::posix::displayOffSignal);
    sigaddset(&childMask, platform::posix::displayOnSignal);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        platform::posix::reportf("cannot start the saver: %s", std::strerror(errno));
        return false;
    }
    if (pid == 0) {
        // Only async-signal-safe calls here: the parent may have threads.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(0);  // the watcher already ended
        sigprocmask(SIG_SETMASK, &childMask, nullptr);
        execv(program_.c_str(), argv);
        _exit(127);
    }
    pid_ = pid;
    if (displayOff) tellDisplay(true);
    return true;
}

void SaverChild::stop() {
    if (pid_ > 0) ::kill(pid_, SIGTERM);
}

void SaverChild::kill() {
    if (pid_ > 0) ::kill(pid_, SIGKILL);
}

void SaverChild::tellDisplay(bool off) {
    if (pid_ > 0) ::kill(pid_, off ? platform::posix::displayOffSignal : platform::posix::displayOnSignal);
}

bool SaverChild::reap() {
    if (pid_ <= 0) return true;
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == 0) return false;
    pid_ = 0;
    lastStatus_ = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    return true;
}

void SaverChild::end() {
    if (pid_ <= 0) return;
    stop();
    // A saver that does not end on SIGTERM within a few seconds is killed.
    for (int tenth = 0; tenth < stopTenths && !reap(); ++tenth) {
        const timespec pause{0, 100'000'000};
        nanosleep(&pause, nullptr);
    }
    if (pid_ > 0) {
        kill();
        waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }
}

}  // namespace sparks::idle
