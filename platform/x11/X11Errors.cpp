// X error policy: protocol errors are expected (other clients destroy windows
// we still name, a preview host goes away) and must never end the saver; a
// lost connection leaves nothing to draw on, so that one ends it quietly.
#include <unistd.h>

#include <atomic>

#include "platform/x11/X11Platform.h"
#include "platform/x11/X11State.h"

namespace platform::x11 {
namespace {

std::atomic<unsigned long> errorCount{0};

int recordAndIgnore(Display*, XErrorEvent*) {
    errorCount.fetch_add(1);
    return 0;
}

int lostConnection(Display*) {
    static const char line[] = "sparks: lost the connection to the X display\n";
    // write(2) because stdio may be mid-call on the stack that got here.
    [[maybe_unused]] auto written = write(STDERR_FILENO, line, sizeof line - 1);
    _exit(1);
}

}  // namespace

void installErrorHandlers() {
    XSetErrorHandler(recordAndIgnore);
    XSetIOErrorHandler(lostConnection);
}

ErrorTrap::ErrorTrap(Display* display) : display_(display) {
    XSync(display_, False);   // earlier requests' errors are not ours to report
    start_ = errorCount.load();
}

bool ErrorTrap::failed() {
    XSync(display_, False);
    return errorCount.load() != start_;
}

}  // namespace platform::x11
