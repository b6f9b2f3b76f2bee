#pragma once
// The idle sources this build has, in the order they are tried: the first
// that serves the session is used.
#include <vector>

#include "idle/IdleSource.h"

namespace sparks::idle {

std::vector<IdleSourceKind> idleSourceKinds();

std::unique_ptr<IdleSource> openMutterIdle(int idleMilliseconds, std::string& why);
std::unique_ptr<IdleSource> openWaylandIdle(int idleMilliseconds, std::string& why);
std::unique_ptr<IdleSource> openX11Idle(int idleMilliseconds, std::string& why);

}  // namespace sparks::idle
