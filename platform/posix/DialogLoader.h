#pragma once
// For the Linux window-system layers (X11 and Wayland): opens the dialog
// module on first use, so that only the mode that shows a dialog (or opens an
// address) loads GTK. The module is looked for next to the program (the build
// tree), then where the install puts it relative to the program.
#include <memory>

#include "platform/gtk/DialogModule.h"

namespace platform::posix {

class DialogLoader {
public:
    DialogLoader() = default;
    ~DialogLoader();
    DialogLoader(const DialogLoader&) = delete;
    DialogLoader& operator=(const DialogLoader&) = delete;

    // The module's service, loaded now if need be; nullptr, with the reason
    // told once on stderr, when it cannot be loaded.
    gtk::DialogService* service();
    // The service if the module has already been loaded; never loads it.
    gtk::DialogService* loaded() { return service_.get(); }

private:
    bool tried_ = false;
    std::unique_ptr<gtk::DialogService> service_;
};

}  // namespace platform::posix
