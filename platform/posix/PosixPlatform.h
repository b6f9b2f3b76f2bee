#pragma once
// What the Linux window-system layers (X11, Wayland) share of the Platform:
// the host services (dialogs and opening addresses from the dialog module,
// which runs GTK on a connection of its own, and no password service), the
// status echo of the --status switch, the stop signal turned into a close
// request, and the end of the program. A layer derives from it and keeps the
// windows, the events and GL.
#include <cstdint>
#include <string>

#include "platform/Platform.h"
#include "platform/posix/DialogLoader.h"

namespace platform::posix {

class PosixPlatform : public Platform {
public:
    // Closes the layer's connection, then ends the process with `status`.
    [[noreturn]] void endProgram(int status) final;

    std::int32_t changePassword(const std::string& provider, WindowHandle owner, std::int32_t reserved1,
                                std::int32_t reserved2) final;
    void shellExecute(const std::string& address) final;
    void showDialog(const DialogDesc& dialog, DialogEvents* events) final;
    void closeDialog() final;
    void runUntilDialogsClosed() final;

protected:
    // statusEcho: every new title of a top-level window also goes to stderr
    // as "sparks: status <title>" (StartRequest::statusEcho).
    explicit PosixPlatform(bool statusEcho) : statusEcho_(statusEcho) {}

    // The layer's part of the end: its connection released. Runs again, and
    // must then do nothing, from the layer's destructor.
    virtual void releaseConnection() = 0;
    // The main window's events: the layer's first live top-level window with
    // an owner (the lowest handle); nullptr when there is none.
    virtual WindowEvents* mainWindowEvents() = 0;

    // For the pump, each time it runs: once a stop signal has come, the main
    // window hears onClose, as when the window system closes it, and the end
    // of the run is requested with status 0 (the main window's own request,
    // if it made one, stands); the pump then returns.
    // With the status echo on, it also tells each change of
    // sessionDisplayOff() on stderr ("sparks: display off").
    void carryOutStopSignal();
    // Whether `sparks --idle`, which started this saver, said the session's
    // screen is blanked (StopSignals.h); the layer's displayTiming answers
    // `on` false then, so no frames are drawn for nobody.
    static bool sessionDisplayOff();
    // For setTitle, on a top-level window: the title on stderr when the echo
    // is on, the title is not empty and differs from the last one written.
    // Never waits for stderr: what it cannot take at once is dropped.
    void echoStatus(const std::string& title);

    // The dialog module, opened only when a dialog is first shown.
    DialogLoader& dialogs() { return dialogs_; }

private:
    DialogLoader dialogs_;
    bool statusEcho_;
    std::string lastEchoed_;
    bool displayOffEchoed_ = false;
};

}  // namespace platform::posix
