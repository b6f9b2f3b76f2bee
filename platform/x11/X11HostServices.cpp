// Services the saver asks of its host: dialogs (shown by the GTK host on a
// connection of its own), opening addresses, and password changes.
#include "platform/ShellOpen.h"
#include "platform/x11/X11Platform.h"
#include "platform/x11/X11State.h"

namespace platform::x11 {

void X11Platform::showDialog(const DialogDesc& dialog, DialogEvents* events) { s_->dialogs.show(dialog, events); }

void X11Platform::closeDialog() { s_->dialogs.close(); }

void X11Platform::runUntilDialogsClosed() { s_->dialogs.runUntilClosed(); }

void X11Platform::shellExecute(const std::string& address) { shellOpenAddress(address); }

std::int32_t X11Platform::changePassword(const std::string&, WindowHandle, std::int32_t, std::int32_t) {
    return 0;   // X has no screen-saver password service to hand this to
}

}  // namespace platform::x11
