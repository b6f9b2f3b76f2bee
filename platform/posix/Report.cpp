#include "platform/posix/Report.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/Report.h"

namespace platform::posix {

namespace {

// Whether the last line went out only in part. Lock-free, so that a signal
// handler may read and set it too.
std::atomic<bool> lineCut{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// As much of `size` bytes as stderr takes at once; how many went. Asked with
// poll rather than by making stderr non-blocking: that flag belongs to the
// open file, which every other writer of the same pipe shares. A pipe that
// poll finds writable has room for PIPE_BUF bytes, so a write of no more
// never waits; a longer one would wait for the rest. Safe in a signal
// handler.
std::size_t writeWithoutWaiting(const char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        pollfd out{STDERR_FILENO, POLLOUT, 0};
        if (poll(&out, 1, 0) != 1 || (out.revents & POLLOUT) == 0) break;
        const std::size_t chunk = std::min<std::size_t>(size - done, PIPE_BUF);
        const ssize_t n = write(STDERR_FILENO, data + done, chunk);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

// A line not begun is dropped whole; one begun is ended first next time.
void settle(std::size_t done, std::size_t ending, std::size_t size) {
    if (done > 0) lineCut.store(done > ending && done < size);
}

}  // namespace

void report(std::string_view text) {
    std::string line = "sparks: ";
    line += text;
    reportLine(line);
}

void reportLine(std::string_view text) {
    if (text.empty()) return;
    const bool cut = lineCut.load();
    std::string line = cut ? "\n" : "";
    line += text;
    if (line.back() != '\n') line += '\n';
    // Whatever stdio holds for stderr goes first (it is unbuffered unless
    // someone changed that), so that lines keep their order.
    std::fflush(stderr);
    settle(writeWithoutWaiting(line.data(), line.size()), cut ? 1 : 0, line.size());
}

void reportWithoutStdio(const char* line, std::size_t size) {
    if (size == 0) return;
    if (lineCut.load()) {
        if (writeWithoutWaiting("\n", 1) == 0) return;
        lineCut.store(false);
    }
    settle(writeWithoutWaiting(line, size), 0, size);
}

void reportf(const char* format, ...) {
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    if (length < 0) return;
    report(std::string_view(
        text, static_cast<std::size_t>(length) < sizeof text ? static_cast<std::size_t>(length) : sizeof text - 1));
}

}  // namespace platform::posix

void platform::reportLine(std::string_view line) { posix::reportLine(line); }
