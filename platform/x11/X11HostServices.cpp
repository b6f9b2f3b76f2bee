// Services the saver asks of its host: dialogs and opening addresses (both
// from the dialog module, which runs GTK on a connection of its own), and
// password changes.
#include "platform/x11/X11Platform.h"
#include "platform/x11/X11State.h"

namespace platform::x11 {

void X11Platform::showDialog(const DialogDesc& dialog, DialogEvents* events) {
    gtk::DialogService* dialogs = s_->dialogs.service();
    // The dialog is all this mode does; without it there is nothing to run.
    if (!dialogs) endProgram(1);
    dialogs->show(dialog, events);
}

void X11Platform::closeDialog() {
    if (gtk::DialogService* dialogs = s_->dialogs.loaded()) dialogs->close();
}

void X11Platform::runUntilDialogsClosed() {
    if (gtk::DialogService* dialogs = s_->dialogs.loaded()) dialogs->runUntilClosed();
}

void X11Platform::shellExecute(const std::string& address) {
    if (gtk::DialogService* dialogs = s_->dialogs.service()) dialogs->openAddress(address);
}

std::int32_t X11Platform::changePassword(const std::string&, WindowHandle, std::int32_t, std::int32_t) {
    return 0;  // X has no screen-saver password service to hand this to
}

}  // namespace platform::x11
