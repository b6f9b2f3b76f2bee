// The program: opens the display, starts GLUT's clock and hands the command
// line to the start-up routine.
#include <GL/freeglut_std.h>

#include <cstdio>
#include <string>

#include "platform/x11/X11Platform.h"
#include "shell/Screensaver.h"

int main(int argc, char** argv) {
    std::string arguments;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) arguments += ' ';
        arguments += argv[i];
    }

    std::string error;
    auto platform = platform::x11::openX11Platform(error);
    if (!platform) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }

    // GLUT's elapsed-time clock counts from glutInit; give it only the
    // program's name so it takes none of the saver's switches for its own.
    int glutArgc = 1;
    char* glutArgv[] = {argv[0], nullptr};
    glutInit(&glutArgc, glutArgv);
    platform::x11::installErrorHandlers();

    sparks::screensaver::Main(*platform, arguments);
    platform->runUntilDialogsClosed();
    return 0;
}
