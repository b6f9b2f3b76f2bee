#pragma once
// What the command line asks of this run, read once by the program's front
// (shell/CommandLine.cpp) and handed as it is to the choice of window system,
// to the platform when it is opened, and to the modes.
#include <string>

#include "platform/Types.h"

namespace platform {

// The mode the classic switch selects.
enum class Mode {
    Configure,  // "/C", or no switch: the about dialog
    Saver,      // "/S": full screen
    Preview,    // "/P <window>": inside the host's window
    Password,   // "/A <window>": the host's password change
    Unknown,    // any other switch: no mode at all
};

struct StartRequest {
    Mode mode = Mode::Configure;
    WindowHandle window = 0;  // the window after "/P" or "/A"
    // The first argument, as given: the one that selected the mode (or failed to).
    std::string argument;
    // The Linux host option that chose the mode ("--root", "--window-id", ...);
    // empty when the classic switch did.
    std::string hostOption;
    // --status: every new status line (the main window's title) on stderr as
    // well, for window systems that show no title.
    bool statusEcho = false;
    // How the program was started (its path as given), for libraries that ask.
    std::string programName;
    // A start that cannot be carried out (an argument that selects nothing, a
    // preview of a window that does not exist) says so on stderr and ends
    // with status 2, as a person at a terminal needs; without it, it ends
    // quietly, as the classic hosts expect (platform::reportsStartErrors).
    bool reportsErrors = false;

    // Drawing inside another program's window, which only some window systems can.
    bool embeds() const { return mode == Mode::Preview; }
    // The full-screen saver and the preview draw; the dialog and the password call do not.
    bool draws() const { return mode == Mode::Saver || mode == Mode::Preview; }
};

}  // namespace platform
