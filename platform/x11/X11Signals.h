#pragma once
// Private to platform/x11: SIGTERM, SIGINT and SIGHUP, how every host stops a
// saver, end the program with status 0.
#include "platform/Platform.h"

namespace platform::x11 {

struct X11State;

// Until the event pump first runs, a stop signal ends the program at once:
// nothing needs undoing yet (start-up, the about dialog, the password call).
// From then on it is only noted, and the pump carries it out.
void installStopSignals();

// Called by the pump each time it runs. When a stop signal has come, the main
// window hears onClose, as when the window system closes it: its handler
// shows the pointer, releases GL and ends the program. Should it return, or
// should there be no main window, the program ends here with status 0.
void carryOutStopSignal(X11State& s, Platform& platform);

// For another window system's pump: notes that the pump runs, as
// carryOutStopSignal does, and tells whether a stop signal has come since the
// last call. The caller then closes its main window and ends the program.
bool takeStopSignal();

}  // namespace platform::x11
