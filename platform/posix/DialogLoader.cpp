// Finding and opening the dialog module. Only absolute paths derived from the
// program's own folder are tried, never the library search path, so no other
// file of that name can stand in for it.
#include "platform/posix/DialogLoader.h"

#include <dlfcn.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/ProgramPath.h"

namespace platform::posix {
namespace {

// SPARKS_DIALOG_MODULE_DIR: the install's module folder as seen from the
// installed program's folder, set by the build.
#ifndef SPARKS_DIALOG_MODULE_DIR
#define SPARKS_DIALOG_MODULE_DIR "../lib/sparks"
#endif

std::vector<std::string> candidates(const std::string& programDir) {
    const std::string file = gtk::dialogModuleFile;
    return {programDir + "/" + file, programDir + "/" SPARKS_DIALOG_MODULE_DIR "/" + file};
}

}  // namespace

DialogLoader::~DialogLoader() {
    // The library itself stays loaded: GTK cannot be unloaded safely.
    service_.reset();
}

gtk::DialogService* DialogLoader::service() {
    if (tried_) return service_.get();
    tried_ = true;
    const std::string programDir = programDirectory();
    if (programDir.empty()) {
        std::fprintf(stderr, "sparks: cannot find the dialog module %s: the program's own folder is unknown\n",
                     gtk::dialogModuleFile);
        return nullptr;
    }
    std::string reasons;
    for (const std::string& path : candidates(programDir)) {
        void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            const char* why = dlerror();
            reasons += std::string("\n  ") + (why ? why : path);
            continue;
        }
        auto entry = reinterpret_cast<gtk::DialogModuleEntry>(dlsym(library, gtk::dialogModuleEntry));
        gtk::DialogService* made = entry ? entry(gtk::dialogContractVersion) : nullptr;
        if (made) {
            service_.reset(made);
            return made;
        }
        reasons += "\n  " + path + ": not a dialog module of this version of the program";
        dlclose(library);
    }
    std::fprintf(stderr, "sparks: cannot load the dialog module %s:%s\n", gtk::dialogModuleFile, reasons.c_str());
    return nullptr;
}

}  // namespace platform::posix
