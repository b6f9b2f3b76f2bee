#pragma once
// Writing to stderr without ever waiting for it. A screen-saver daemon reads
// its savers' stderr through a pipe, and one that reads late or never would
// otherwise stop the saver in the middle of a write.
#include <cstddef>

namespace platform::posix {

// Writes as much of `size` bytes from `data` as stderr takes at once; returns
// how many went. Safe in a signal handler.
std::size_t writeStderrWithoutWaiting(const char* data, std::size_t size);

}  // namespace platform::posix
