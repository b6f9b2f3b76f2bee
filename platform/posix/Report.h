#pragma once
// The program's one way onto stderr on Linux: every "sparks: ..." line goes
// through here. It never waits for stderr: a screen-saver daemon or a desktop
// may read a saver's stderr late or never, and a saver stuck in a write
// shows nothing and ends on no key.
#include <cstddef>
#include <string_view>

namespace platform::posix {

// Writes "sparks: <text>\n" as far as stderr takes it at once; the rest is
// dropped. A line cut short is ended before the next one, so lines never run
// together; a line none of which fits is dropped whole.
void report(std::string_view text);

// The same, formatted as printf does (at most about a kilobyte a line).
void reportf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A line that carries its "sparks: " already (a message made elsewhere),
// written the same way; a newline is added where it has none.
void reportLine(std::string_view line);

// For a signal handler, or a library's handler of a fatal error, where stdio
// or the heap may be mid-call on the stack: `size` bytes of `line`, a whole
// line with its "sparks: " and its newline, written the same way without
// either. Safe in a signal handler.
void reportWithoutStdio(const char* line, std::size_t size);

}  // namespace platform::posix
