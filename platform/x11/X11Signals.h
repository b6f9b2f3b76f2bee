#pragma once
// Private to platform/x11: how the pump carries out a stop signal
// (platform/posix/StopSignals.h catches them).
#include "platform/Platform.h"

namespace platform::x11 {

struct X11State;

// Called by the pump each time it runs. When a stop signal has come, the main
// window hears onClose, as when the window system closes it: its handler
// shows the pointer, releases GL and ends the program. Should it return, or
// should there be no main window, the program ends here with status 0.
void carryOutStopSignal(X11State& s, Platform& platform);

}  // namespace platform::x11
