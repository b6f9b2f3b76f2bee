#pragma once
// Opening one of the program's own modules (the about dialog's, the idle
// watcher's), so that only the mode that needs one loads its libraries. Only
// absolute paths derived from the program's own folder are tried, never the
// library search path, so no other file of that name can stand in for it:
// the file beside the program (the build tree), then where the install puts
// it relative to the program.
#include <functional>

namespace platform::posix {

// `accept` is handed each library opened (a dlopen handle) and says whether
// it is the module wanted, keeping what it needs of it; a library it refuses
// is closed again. Returns true once one is accepted; otherwise says why on
// stderr ("sparks: cannot load the <kind> module <file>: ...") and returns
// false.
bool openModule(const char* kind, const char* file, const std::function<bool(void* library)>& accept);

}  // namespace platform::posix
