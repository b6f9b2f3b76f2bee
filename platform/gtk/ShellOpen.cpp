#include "platform/ShellOpen.h"

#include <glib.h>
#include <spawn.h>
#include <sys/types.h>

extern char** environ;

namespace platform {
namespace {

// GLib's main loop reaps the opener when it ends, so no zombie lingers while
// the dialog stays open; should the program end first, init adopts it.
void forgetChild(GPid pid, gint, gpointer) { g_spawn_close_pid(pid); }

}  // namespace

void shellOpenAddress(const std::string& address) {
    // xdg-open has no "--" to end its options, so an address that begins with
    // '-' would be read as one. No address we open looks like that; refuse it.
    if (address.empty() || address.front() == '-') return;

    // The address is one argv element and no shell sees it, so its characters
    // cannot run anything.
    char program[] = "xdg-open";
    std::string argument = address;
    char* argv[] = {program, argument.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0) return;
    g_child_watch_add(pid, forgetChild, nullptr);
}

}  // namespace platform
