#pragma once
// What names a session for the one-watcher-per-session lock, whatever the
// spelling of its display: the X display's number (":1", ":1.0", "unix:1"
// and "localhost:1" are one display), the Wayland socket's resolved path
// ("wayland-1" and "$XDG_RUNTIME_DIR/wayland-1" are one compositor).
#include <string>

namespace sparks::idle {

// A file-name-safe key: "wayland-<path>" when `wayland` is set, else "x11-<N>"
// (or "x11-<host>-<N>" for another machine's display), else "session".
// hostName: this machine's, which names a local display too.
std::string sessionKey(const char* wayland, const char* x11, const char* runtimeDir, const std::string& hostName);

}  // namespace sparks::idle
