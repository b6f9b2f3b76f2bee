#pragma once
// `sparks --idle`: the program's way into the idle watcher.
namespace sparks::idle {

// Stays in the background and runs the full-screen saver ("/S", with
// --status when statusEcho) as a child each time the session has been idle
// for `seconds`, ending it when the user is back; returns the exit status (0
// once a stop signal ended it, 1 where nothing tells this session's idleness,
// 2 where a watcher already runs). On Linux it opens the watcher's module
// (IdleLoader.cpp); Windows has its own host for this, and there it ends at
// once with 2, quietly (NoIdleWatcher.cpp).
int runIdleWatcher(int seconds, bool statusEcho);

}  // namespace sparks::idle
