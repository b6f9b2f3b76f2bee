// The program: reads its command line once (with the options Linux
// screen-saver hosts start a saver with), opens the window system for it and
// hands it to the start-up routine.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "idle/IdleLoader.h"
#include "platform/Report.h"
#include "platform/Startup.h"
#include "shell/CommandLine.h"
#include "shell/Configuration.h"
#include "shell/Screensaver.h"

namespace {

int print(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

#ifdef SPARKS_MAIN_MODULE
// Run by the program file's small front (platform/posix/Launcher.cpp), which has
// already made the stop signals end the program.
extern "C" __attribute__((visibility("default"))) int sparksMain(int argc, char** argv) {
#else
int main(int argc, char** argv) {
#endif
    // Before anything slow: a host may stop the saver the moment it starts it.
    platform::installStopSignals();
    using sparks::shell::HostStart;
    // The command line, read once; everything after this takes what it says.
    const sparks::shell::CommandLine line = sparks::shell::readCommandLine(
        argc > 0 ? argv[0] : "", std::vector<std::string>(argv + (argc > 0), argv + argc), platform::hostArgumentText(),
        std::getenv("XSCREENSAVER_WINDOW"), platform::reportsStartErrors());
    switch (line.action) {
    case HostStart::Action::Usage: return print(sparks::shell::usageText(sparks::shell::helpPageAddress()));
    case HostStart::Action::Version: return print(sparks::shell::versionText());
    case HostStart::Action::Fail: platform::reportLine(line.text); return sparks::shell::usageErrorStatus;
    case HostStart::Action::Idle: return sparks::idle::runIdleWatcher(line.idleSeconds, line.start.statusEcho);
    case HostStart::Action::Run: break;
    }

    // Only the modes that draw need the GL driver's heap settings.
    if (line.start.draws()) platform::tuneHeapForGl();
    platform::OpenFailure failure;
    auto platform = platform::openPlatform(line.start, failure);
    if (!platform) {
        platform::reportLine(failure.message);
        return failure.status;
    }

    // The saver modes end inside: their run over, the form unloaded, the
    // program ends there (screensaver::Main). The others come back here.
    sparks::screensaver::Main(*platform, line.start);
    platform->runUntilDialogsClosed();
    return 0;
}
