/*
 * Turns a pending stop signal into an ordinary close: without one it returns at once, otherwise
 * onClose runs on a live top-level window before endProgram.
 */
#include "platform/x11/X11Signals.h"

#include "platform/posix/StopSignals.h"
#include "platform/x11/X11State.h"

namespace platform::x11 {

void carryOutStopSignal(X11State& s, Platform& platform) {
    if (!posix::takeStopSignal()) return;
    WindowEvents* mainWindow = nullptr;
    for (auto& [window, record] : s.windows)
        if (record.topLevel && record.events && s.live(toHandle(window))) mainWindow = record.events;
    if (mainWindow) mainWindow->onClose();
    platform.endProgram(0);
}

}  // namespace platform::x11
