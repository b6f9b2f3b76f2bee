#pragma once
// How Linux screen-saver hosts start a saver, turned into the same request as
// the classic "/P <window>": "--root" / "-root" with the host's window in
// XSCREENSAVER_WINDOW, "--window-id <id>" / "-window-id <id>", the
// informational "--help" / "-h" and "--version", and "--idle <seconds>",
// which makes the program its own host where the desktop has none. Anything
// else is read by the classic dispatch as it stands.
#include <string>
#include <vector>

#include "platform/StartRequest.h"

namespace sparks::shell {

struct HostStart {
    enum class Action {
        Run,      // carry out start
        Usage,    // write usageText to stdout and end with status 0
        Version,  // write versionText to stdout and end with status 0
        Fail,     // write text to stderr and end with status 2
        Idle,     // watch the session, starting "/S" once it has been idle idleSeconds
    };
    Action action = Action::Run;
    std::string argumentText;  // the classic text start was read from; empty when a host option chose
    std::string text;
    std::string option;  // the host option that chose the mode; empty for the classic switch
    // For Run: the mode and the window, from the host option or the classic text.
    platform::StartRequest start;
    int idleSeconds = 0;  // for Idle: 1 to maxIdleSeconds
};

// The longest idle time --idle takes: a day.
constexpr int maxIdleSeconds = 86400;

// The exit status of a start that cannot run as asked.
constexpr int usageErrorStatus = 2;

// args: the arguments after the program's path; classicText: the same as the
// classic argument text; hostWindow: the value of XSCREENSAVER_WINDOW, nullptr
// when it is not set.
HostStart readHostOptions(const std::vector<std::string>& args, const std::string& classicText, const char* hostWindow);

// The short usage; helpPage is the address of the help page it points to.
std::string usageText(const std::string& helpPage);
std::string versionText();

// A window id as X programs print it: decimal or "0x" hex, nothing around it,
// neither 0 nor beyond the signed 32-bit range (the plain case of
// readWindowText, WindowId.h). 0 when the text is not one.
platform::WindowHandle readWindowId(const std::string& text);

}  // namespace sparks::shell
