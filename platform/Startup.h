#pragma once
// What the program's entry needs from the platform before anything else: the
// argument text where the system keeps one, and the services of this run,
// opened for what the command line asks (StartRequest.h).
#include <memory>
#include <optional>
#include <string>

#include "platform/Platform.h"
#include "platform/StartRequest.h"

namespace platform {

// Makes the signals a host stops a saver with (SIGTERM, SIGINT, SIGHUP) end
// the program with status 0; called first thing, so that a host may stop it
// at any moment of its start. Where there are no such signals, nothing.
void installStopSignals();

// Asks for every new status line (the main window's title) on stderr as well,
// for window systems that show no title. It may stand anywhere among the
// arguments; the front takes it out (StartRequest::statusEcho).
inline constexpr const char* statusSwitch = "--status";

// The argument text as the host passed it, where the system keeps one
// (Windows: the command line after the program's own path, spacing and all);
// nullopt where the arguments come as a list (POSIX), to be joined by spaces.
std::optional<std::string> hostArgumentText();

// Whether a start that cannot be carried out is reported (StartRequest::
// reportsErrors): on Linux, yes; Windows' hosts never pass what they do not
// mean, and a screen saver there ends quietly.
bool reportsStartErrors();

// Why no window system was opened, in one line, and the exit status: 2 where
// none here can do what was asked (a usage error), 1 where none answered.
struct OpenFailure {
    std::string message;
    int status = 1;
};

// The window system of this run (WindowSystems.h); nullptr, with `failure`
// filled in, when there is none to talk to.
std::unique_ptr<Platform> openPlatform(const StartRequest& start, OpenFailure& failure);

// Sets the process's heap up for the GL driver's allocation pattern (on glibc:
// posix/GlibcHeap.cpp; elsewhere it does nothing). The modes that draw call
// it once, before anything else allocates much; the others draw nothing and
// leave the heap alone.
void tuneHeapForGl();

}  // namespace platform
