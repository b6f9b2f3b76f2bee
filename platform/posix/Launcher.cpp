// The program file itself: a small front that needs nothing but the C
// library, so that it runs within a fraction of a millisecond of exec. It
// makes the stop signals end the program, then loads the program proper
// (sparks-main.so, with the X, GL and GLUT libraries it needs, milliseconds of
// the dynamic loader's work) and runs it. A host may stop a saver the moment
// it starts it; before this front ran, such a signal killed it by default.
//
// The module is looked for next to this file (the build tree), then where the
// install puts it relative to this file, never on the library search path.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/posix/StopSignals.h"

// Plain C library calls only (StopSignals.cpp too): the C++ library alone
// would take the dynamic loader longer than the whole of this front.

#ifndef SPARKS_MAIN_MODULE_DIR
#define SPARKS_MAIN_MODULE_DIR "../lib/sparks"
#endif

namespace {

constexpr const char* moduleFile = "sparks-main.so";
constexpr const char* entryName = "sparksMain";

// This file's folder into `dir`; false when unknown.
bool ownDirectory(char (&dir)[PATH_MAX]) {
    const ssize_t length = readlink("/proc/self/exe", dir, sizeof dir - 1);
    if (length <= 0) return false;
    dir[length] = '\0';
    char* slash = std::strrchr(dir, '/');
    if (!slash) return false;
    slash[slash == dir ? 1 : 0] = '\0';
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Nothing has been started yet, so a stop signal ends the program at once.
    platform::posix::installStopSignals();
    char dir[PATH_MAX];
    if (!ownDirectory(dir)) {
        std::fprintf(stderr, "sparks: cannot load the program's module %s: the program's own folder is unknown\n",
                     moduleFile);
        return 1;
    }
    char reasons[2 * PATH_MAX + 512] = "";
    const char* const folders[] = {"", "/" SPARKS_MAIN_MODULE_DIR};
    for (const char* under : folders) {
        char path[PATH_MAX + 64];
        std::snprintf(path, sizeof path, "%s%s/%s", dir, under, moduleFile);
        // Global, as the program's own symbols were when it was one file: the
        // GL library's calls of XGetGeometry must reach the program's
        // (X11GeometryGuard.cpp), and an LD_PRELOAD library still comes first.
        void* module = dlopen(path, RTLD_NOW | RTLD_GLOBAL);
        const char* why = module ? nullptr : dlerror();
        if (module) {
            using Entry = int (*)(int, char**);
            if (auto entry = reinterpret_cast<Entry>(dlsym(module, entryName))) return entry(argc, argv);
            why = "not the program's module";
        }
        const std::size_t used = std::strlen(reasons);
        if (module || !why)
            std::snprintf(reasons + used, sizeof reasons - used, "\n  %s: %s", path, why ? why : "cannot be opened");
        else std::snprintf(reasons + used, sizeof reasons - used, "\n  %s", why);  // names the file itself
    }
    std::fprintf(stderr, "sparks: cannot load the program's module %s:%s\n", moduleFile, reasons);
    return 1;
}
