#include "platform/posix/Report.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/posix/StderrWrite.h"

namespace platform::posix {

namespace {

// Whether the last line went out only in part; written from the one thread
// that reports, atomic only so that a test's thread may read it safely.
std::atomic<bool> lineCut{false};

}  // namespace

void report(std::string_view text) {
    const bool cut = lineCut.load();
    std::string line = cut ? "\n" : "";
    line += "sparks: ";
    line += text;
    if (line.back() != '\n') line += '\n';
    // Whatever stdio holds for stderr goes first (it is unbuffered unless
    // someone changed that), so that lines keep their order.
    std::fflush(stderr);
    const std::size_t done = writeStderrWithoutWaiting(line.data(), line.size());
    // A line not begun is dropped whole; one begun is ended first next time.
    const std::size_t ending = cut ? 1 : 0;
    if (done > 0) lineCut.store(done > ending && done < line.size());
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
