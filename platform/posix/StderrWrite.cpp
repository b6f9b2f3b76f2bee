#include "platform/posix/StderrWrite.h"

#include <poll.h>
#include <unistd.h>

namespace platform::posix {

// Asked with poll rather than by making stderr non-blocking: that flag belongs
// to the open file, which every other writer of the same pipe shares. A pipe
// with room takes a write of up to a page without waiting.
std::size_t writeStderrWithoutWaiting(const char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        pollfd out{STDERR_FILENO, POLLOUT, 0};
        if (poll(&out, 1, 0) != 1 || (out.revents & POLLOUT) == 0) break;
        const ssize_t n = write(STDERR_FILENO, data + done, size - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

}  // namespace platform::posix
