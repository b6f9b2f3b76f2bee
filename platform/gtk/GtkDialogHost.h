#pragma once
// Shows a DialogDesc as a GTK 3 window. GTK is started on first use only, so
// the modes that show no dialog never touch it.
#include <memory>

#include "platform/Types.h"

namespace platform::gtk {

class GtkDialogHost {
public:
    GtkDialogHost();
    ~GtkDialogHost();
    GtkDialogHost(const GtkDialogHost&) = delete;
    GtkDialogHost& operator=(const GtkDialogHost&) = delete;

    void show(const DialogDesc& dialog, DialogEvents* events);  // modeless; calls events->onLoad
    void close();                                               // closes the dialog shown
    void runUntilClosed();                                      // returns once no dialog is open
    bool setTopmost(WindowHandle w);                            // false when w is not a dialog of ours

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::gtk
