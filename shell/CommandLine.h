#pragma once
// The program's command line, read once: the status switch taken out wherever
// it stands, the Linux hosts' options (HostOptions.h), then the classic
// switch (screensaver::readArgumentText). What comes out is the one value the
// window-system choice, the platform and the modes all take.
#include <optional>
#include <string>
#include <vector>

#include "platform/StartRequest.h"
#include "shell/HostOptions.h"

namespace sparks::shell {

struct CommandLine {
    HostStart::Action action = HostStart::Action::Run;
    std::string text;     // for Fail: what to write to stderr
    int idleSeconds = 0;  // for Idle
    platform::StartRequest start;
};

// programName: the program's path as given; args: the arguments after it;
// hostText: the argument text as the host passed it where the system keeps
// one (platform::hostArgumentText), else nullopt and the arguments are joined
// by spaces; hostWindow: XSCREENSAVER_WINDOW, nullptr when it is not set;
// reportsErrors: platform::reportsStartErrors(). Where it is true, an
// argument that selects no mode and no host option fails (one line naming it
// and pointing to --help); where it is false, it gives Mode::Unknown, which
// ends quietly.
CommandLine readCommandLine(const std::string& programName, const std::vector<std::string>& args,
                            const std::optional<std::string>& hostText, const char* hostWindow,
                            bool reportsErrors = false);

}  // namespace sparks::shell
