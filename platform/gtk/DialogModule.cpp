// The dialog module's entry: the GTK dialog host and the shell-open routine
// behind the interface the Linux layers (X11, Wayland) load.
#include "platform/gtk/DialogModule.h"

#include <type_traits>

#include "platform/ShellOpen.h"
#include "platform/gtk/GtkDialogHost.h"

namespace platform::gtk {
namespace {

class GtkDialogService final : public DialogService {
public:
    void show(const DialogDesc& dialog, DialogEvents* events) override { host_.show(dialog, events); }
    void close() override { host_.close(); }
    void runUntilClosed() override { host_.runUntilClosed(); }
    bool setTopmost(WindowHandle w) override { return host_.setTopmost(w); }
    void openAddress(const std::string& address) override { shellOpenAddress(address); }

private:
    GtkDialogHost host_;
};

}  // namespace
}  // namespace platform::gtk

extern "C" __attribute__((visibility("default"))) platform::gtk::DialogService* sparks_dialog_service_create(
    int contractVersion) {
    using namespace platform::gtk;
    static_assert(std::is_same_v<decltype(&sparks_dialog_service_create), DialogModuleEntry>);
    return contractVersion == dialogContractVersion ? new GtkDialogService : nullptr;
}
