// `sparks --idle`: opens the idle watcher's module (platform/idle/) and runs
// it. Only absolute paths derived from the program's own folder are tried,
// as for the dialog module.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/ProgramPath.h"
#include "platform/Startup.h"
#include "platform/idle/IdleModule.h"

#ifndef SPARKS_IDLE_MODULE_DIR
#define SPARKS_IDLE_MODULE_DIR "../lib/sparks"
#endif

namespace platform {
namespace {

std::vector<std::string> candidates(const std::string& programDir) {
    const std::string file = idle::idleModuleFile;
    return {programDir + "/" + file, programDir + "/" SPARKS_IDLE_MODULE_DIR "/" + file};
}

}  // namespace

int runIdleWatcher(int seconds, bool statusEcho) {
    const std::string programDir = programDirectory();
    char program[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
    if (programDir.empty() || length <= 0) {
        std::fprintf(stderr, "sparks: cannot find the idle module %s: the program's own folder is unknown\n",
                     idle::idleModuleFile);
        return 1;
    }
    program[length] = '\0';
    std::string reasons;
    for (const std::string& path : candidates(programDir)) {
        void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            const char* why = dlerror();
            reasons += std::string("\n  ") + (why ? why : path);
            continue;
        }
        if (auto entry = reinterpret_cast<idle::IdleModuleEntry>(dlsym(library, idle::idleModuleEntry)))
            return entry(idle::idleContractVersion, seconds, statusEcho ? 1 : 0, program);
        reasons += "\n  " + path + ": not the idle module of this version of the program";
        dlclose(library);
    }
    std::fprintf(stderr, "sparks: cannot load the idle module %s:%s\n", idle::idleModuleFile, reasons.c_str());
    return 1;
}

}  // namespace platform
