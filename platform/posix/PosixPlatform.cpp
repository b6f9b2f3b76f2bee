// Services the saver asks of its host: dialogs and opening addresses (both
// from the dialog module, which runs GTK on a connection of its own), and
// password changes; with them what every Linux layer does the same way.
#include "platform/posix/PosixPlatform.h"

#include <cstdio>
#include <cstdlib>

#include "platform/posix/Report.h"
#include "platform/posix/StopSignals.h"

namespace platform::posix {

void PosixPlatform::endProgram(int status) {
    releaseConnection();
    std::fflush(stdout);
    std::exit(status);
}

void PosixPlatform::showDialog(const DialogDesc& dialog, DialogEvents* events) {
    gtk::DialogService* service = dialogs_.service();
    // The dialog is all this mode does; without it there is nothing to run.
    if (!service) endProgram(1);
    service->show(dialog, events);
}

void PosixPlatform::closeDialog() {
    if (gtk::DialogService* service = dialogs_.loaded()) service->close();
}

void PosixPlatform::runUntilDialogsClosed() {
    if (gtk::DialogService* service = dialogs_.loaded()) service->runUntilClosed();
}

void PosixPlatform::shellExecute(const std::string& address) {
    if (gtk::DialogService* service = dialogs_.service()) service->openAddress(address);
}

std::int32_t PosixPlatform::changePassword(const std::string&, WindowHandle, std::int32_t, std::int32_t) {
    return 0;  // no screen-saver password service to hand this to
}

void PosixPlatform::carryOutStopSignal() {
    if (statusEcho_ && sessionDisplayOff() != displayOffEchoed_) {
        displayOffEchoed_ = !displayOffEchoed_;
        report(displayOffEchoed_ ? "display off" : "display on");
    }
    if (!takeStopSignal() || endRequested()) return;
    if (WindowEvents* mainWindow = mainWindowEvents()) mainWindow->onClose();
    // Whatever the main window made of it (or with none), the run ends.
    requestEnd(0);
}

bool PosixPlatform::sessionDisplayOff() { return posix::sessionDisplayOff(); }

// A host that reads the echo late, or never (a pipe nobody drains), must not
// stop the saver: a line goes out only as far as stderr takes it at once, and
// the rest is dropped. A line cut short is ended before the next one, so
// lines never run together.
void PosixPlatform::echoStatus(const std::string& title) {
    if (!statusEcho_ || title.empty() || title == lastEchoed_) return;
    lastEchoed_ = title;
    report("status " + title);
}

}  // namespace platform::posix
