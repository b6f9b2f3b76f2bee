// `sparks --idle`: opens the idle watcher's module and runs it
// (ModuleLoader.h says where it is looked for).
#include <dlfcn.h>
#include <unistd.h>

#include <climits>

#include "idle/IdleLoader.h"
#include "idle/IdleModule.h"
#include "platform/posix/ModuleLoader.h"
#include "platform/posix/Report.h"

namespace sparks::idle {

int runIdleWatcher(int seconds, bool statusEcho) {
    char program[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
    if (length <= 0) {
        platform::posix::reportf("cannot find the idle module %s: the program's own folder is unknown", idleModuleFile);
        return 1;
    }
    program[length] = '\0';
    IdleModuleEntry entry = nullptr;
    const bool opened = platform::posix::openModule("idle", idleModuleFile, [&entry](void* library) {
        entry = reinterpret_cast<IdleModuleEntry>(dlsym(library, idleModuleEntry));
        return entry != nullptr;
    });
    return opened ? entry(idleContractVersion, seconds, statusEcho ? 1 : 0, program) : 1;
}

}  // namespace sparks::idle
