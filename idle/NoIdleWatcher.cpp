#include "idle/IdleLoader.h"

namespace sparks::idle {

// Windows runs screen savers itself; an idle watcher of ours has no place there.
int runIdleWatcher(int, bool) { return 2; }

}  // namespace sparks::idle
