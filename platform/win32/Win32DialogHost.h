#pragma once
// Shows a DialogDesc as a Win32 window with standard controls: a read-only
// multi-line edit for a text box, static controls for labels (a link label
// drawn blue and bold, with the hand pointer), push buttons for buttons.
#include "platform/Types.h"  // before <windows.h>: see Win32State.h

#include <windows.h>

#include <memory>

namespace platform::win32 {

class Win32DialogHost {
public:
    Win32DialogHost();
    ~Win32DialogHost();
    Win32DialogHost(const Win32DialogHost&) = delete;
    Win32DialogHost& operator=(const Win32DialogHost&) = delete;

    void show(const DialogDesc& dialog, DialogEvents* events);  // modeless; calls events->onLoad
    void close();                                               // closes the dialog shown
    void runUntilClosed();                                      // returns once no dialog is open
    // Tab and the other dialog keys among the controls; true when it took the message.
    bool isDialogMessage(MSG& msg);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::win32
