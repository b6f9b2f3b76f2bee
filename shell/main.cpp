// The program: reads the options Linux screen-saver hosts start a saver with,
// opens the window system and hands the command line to the start-up routine.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/Startup.h"
#include "shell/Configuration.h"
#include "shell/HostOptions.h"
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
    // "--status" may stand anywhere; the window system reads it, the modes never see it.
    std::vector<char*> kept(argv, argv + argc);
    std::erase_if(kept, [&](char* arg) { return arg != argv[0] && std::string(arg) == platform::statusSwitch; });
    const int keptCount = static_cast<int>(kept.size());
    kept.push_back(nullptr);
    const std::vector<std::string> args(kept.begin() + (keptCount > 0 ? 1 : 0), kept.begin() + keptCount);
    const HostStart start = sparks::shell::readHostOptions(args, platform::argumentText(keptCount, kept.data()),
                                                           std::getenv("XSCREENSAVER_WINDOW"));
    switch (start.action) {
    case HostStart::Action::Usage: return print(sparks::shell::usageText(sparks::shell::helpPageAddress()));
    case HostStart::Action::Version: return print(sparks::shell::versionText());
    case HostStart::Action::Fail: std::fputs(start.text.c_str(), stderr); return sparks::shell::usageErrorStatus;
    case HostStart::Action::Run: break;
    }

    // Only the modes that draw need the GL driver's heap settings.
    if (sparks::screensaver::drawsFrames(start.argumentText)) platform::tuneHeapForGl();
    std::string error;
    auto platform = platform::openPlatform(argc, argv, error);
    if (!platform) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }

    sparks::screensaver::Main(*platform, start.argumentText);
    platform->runUntilDialogsClosed();
    return 0;
}
