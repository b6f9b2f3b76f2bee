// The program: opens the window system and hands the command line to the
// start-up routine.
#include <cstdio>
#include <string>

#include "platform/Startup.h"
#include "shell/Screensaver.h"

int main(int argc, char** argv) {
    const std::string arguments = platform::argumentText(argc, argv);

    std::string error;
    auto platform = platform::openPlatform(argc, argv, error);
    if (!platform) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }

    sparks::screensaver::Main(*platform, arguments);
    platform->runUntilDialogsClosed();
    return 0;
}
