#pragma once
// What the program's entry needs from the platform before anything else: the
// argument text as the host passed it, and the services of this run.
#include <memory>
#include <string>

#include "platform/Platform.h"

namespace platform {

// Makes the signals a host stops a saver with (SIGTERM, SIGINT, SIGHUP) end
// the program with status 0; called first thing, so that a host may stop it
// at any moment of its start. Where there are no such signals, nothing.
void installStopSignals();

// Asks for every new status line (the main window's title) on stderr as well,
// for window systems that show no title. It may stand anywhere among the
// arguments; openPlatform reads it, and main takes it out before the modes.
inline constexpr const char* statusSwitch = "--status";

// The arguments after the program's own path, as one text.
std::string argumentText(int argc, char** argv);

// The window system of this run; nullptr, with a one-line reason in `error`,
// when there is none to talk to.
std::unique_ptr<Platform> openPlatform(int argc, char** argv, std::string& error);

// Sets the process's heap up for the GL driver's allocation pattern (on glibc:
// posix/GlibcHeap.cpp; elsewhere it does nothing). The modes that draw call
// it once, before anything else allocates much; the others draw nothing and
// leave the heap alone.
void tuneHeapForGl();

}  // namespace platform
