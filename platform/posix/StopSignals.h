#pragma once
// SIGTERM, SIGINT and SIGHUP, how every host stops a saver, end the program
// with status 0. Shared by the program file's front and the window-system
// layers; needs nothing but the C library. Beside them, the two signals by
// which `sparks --idle` tells the saver it runs that the screen was blanked.
#include <csignal>

namespace platform::posix {

inline constexpr int displayOffSignal = SIGUSR1;
inline constexpr int displayOnSignal = SIGUSR2;

// Also catches the display signals (displayOff), from the same first moment.
// Until an event pump first runs, a stop signal ends the program at once:
// nothing needs undoing yet (start-up, the about dialog, the password call).
// From then on it is only noted, and the pump carries it out.
void installStopSignals();

// Called by a pump each time it runs: notes that it runs, and tells whether a
// stop signal has come since the last call. The caller then closes its main
// window and ends the program.
bool takeStopSignal();

// Whether the session's screen is blanked, as the last display signal said
// (false until one comes).
bool sessionDisplayOff();

}  // namespace platform::posix
