/*
 * Tries two paths in turn and stops at the first library the caller's accept takes. Each failure
 * adds a line to one string, reported only when both paths have failed.
 */
#include "platform/posix/ModuleLoader.h"

#include <dlfcn.h>

#include <string>

#include "platform/ProgramPath.h"
#include "platform/posix/Report.h"

// SPARKS_MODULE_DIR: the install's module folder as seen from the installed
// program's folder, set by the build.
#ifndef SPARKS_MODULE_DIR
#define SPARKS_MODULE_DIR "../lib/sparks"
#endif

namespace platform::posix {

bool openModule(const char* kind, const char* file, const std::function<bool(void* library)>& accept) {
    const std::string programDir = programDirectory();
    if (programDir.empty()) {
        reportf("cannot find the %s module %s: the program's own folder is unknown", kind, file);
        return false;
    }
    std::string reasons;
    for (const std::string& path : {programDir + "/" + file, programDir + "/" SPARKS_MODULE_DIR "/" + file}) {
        // RTLD_NOW makes a missing symbol fail here, while the other path can still be tried, not
        // at some later call.
        void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            const char* why = dlerror();
            reasons += std::string("\n  ") + (why ? why : path);
            continue;
        }
        // The handle stays open from here on, so pointers that accept took with dlsym remain
        // valid.
        if (accept(library)) return true;
        reasons += "\n  " + path + ": not the " + kind + " module of this version of the program";
        dlclose(library);
    }
    report(std::string("cannot load the ") + kind + " module " + file + ":" + reasons);
    return false;
}

}  // namespace platform::posix
