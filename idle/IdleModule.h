#pragma once
// The idle watcher's module (sparks-idle.so): opened only by `sparks --idle`,
// so that the saver's own start never loads the session bus's library.
namespace sparks::idle {

inline constexpr const char* idleModuleFile = "sparks-idle.so";
inline constexpr const char* idleModuleEntry = "sparks_idle_watch";
inline constexpr int idleContractVersion = 1;
// Runs the watcher until a stop signal; returns the exit status (IdleLoader.h's
// runIdleWatcher). programPath: the program file, run as the saver.
using IdleModuleEntry = int (*)(int contractVersion, int seconds, int statusEcho, const char* programPath);

}  // namespace sparks::idle
