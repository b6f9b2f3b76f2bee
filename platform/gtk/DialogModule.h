#pragma once
// What the dialog module (sparks-dialog-gtk.so) offers the Linux layers, X11
// and Wayland alike (posix/DialogLoader.cpp loads it; GTK picks its own back
// end for the session). The module holds everything that needs GTK, so the
// program loads the toolkit only in the mode that shows a dialog; the modes
// that draw never map it. Windows has no such module: the Win32 layer shows
// its dialogs itself (win32/Win32DialogHost.cpp).
// The module is built with the program, and refuses a caller built against
// another version of this contract.
#include <string>

#include "platform/Types.h"

namespace platform::gtk {

class DialogService {
public:
    virtual ~DialogService() = default;
    virtual void show(const DialogDesc& dialog, DialogEvents* events) = 0;  // modeless
    virtual void close() = 0;
    virtual void runUntilClosed() = 0;
    virtual bool setTopmost(WindowHandle w) = 0;  // false when w is not a dialog of ours
    virtual void openAddress(const std::string& address) = 0;
};

inline constexpr const char* dialogModuleFile = "sparks-dialog-gtk.so";
inline constexpr int dialogContractVersion = 1;

// The module's one exported function, looked up by this name: a new service,
// owned by the caller, or nullptr when `contractVersion` is not the module's.
inline constexpr const char* dialogModuleEntry = "sparks_dialog_service_create";
using DialogModuleEntry = DialogService* (*)(int contractVersion);

}  // namespace platform::gtk
