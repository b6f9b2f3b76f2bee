// Opening the dialog module on first use (ModuleLoader.h says where it is
// looked for).
#include "platform/posix/DialogLoader.h"

#include <dlfcn.h>

#include "platform/posix/ModuleLoader.h"

namespace platform::posix {

DialogLoader::~DialogLoader() {
    // The library itself stays loaded: GTK cannot be unloaded safely.
    service_.reset();
}

gtk::DialogService* DialogLoader::service() {
    if (tried_) return service_.get();
    tried_ = true;
    openModule("dialog", gtk::dialogModuleFile, [this](void* library) {
        auto entry = reinterpret_cast<gtk::DialogModuleEntry>(dlsym(library, gtk::dialogModuleEntry));
        service_.reset(entry ? entry(gtk::dialogContractVersion) : nullptr);
        return service_ != nullptr;
    });
    return service_.get();
}

}  // namespace platform::posix
