// `sparks --idle`: opens the idle watcher's module (platform/idle/) and runs
// it (ModuleLoader.h says where it is looked for).
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>

#include "platform/Startup.h"
#include "platform/idle/IdleModule.h"
#include "platform/posix/ModuleLoader.h"

namespace platform {

int runIdleWatcher(int seconds, bool statusEcho) {
    char program[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
    if (length <= 0) {
        std::fprintf(stderr, "sparks: cannot find the idle module %s: the program's own folder is unknown\n",
                     idle::idleModuleFile);
        return 1;
    }
    program[length] = '\0';
    idle::IdleModuleEntry entry = nullptr;
    const bool opened = posix::openModule("idle", idle::idleModuleFile, [&entry](void* library) {
        entry = reinterpret_cast<idle::IdleModuleEntry>(dlsym(library, idle::idleModuleEntry));
        return entry != nullptr;
    });
    return opened ? entry(idle::idleContractVersion, seconds, statusEcho ? 1 : 0, program) : 1;
}

}  // namespace platform
