#pragma once
// Start-up: reads the command line's switch and starts the about dialog, the
// full-screen saver, the live preview or the password change. Also holds the
// module-wide state that the preview embedding and the frame loop share.
#include <cstdint>
#include <string>

#include "platform/Platform.h"

namespace sparks {
class Mainform;
}

namespace sparks::screensaver {

extern std::int16_t twipsPerPixelX;
extern std::int16_t twipsPerPixelY;
extern platform::WindowHandle previewParent;
extern platform::Rect previewRect;
extern bool previewActive;
// True from the moment the surface first sits inside the host's window. Until
// then a timer tick (set-up can be slow) only checks that the host is there.
extern bool previewEmbedded;
extern platform::WndProc oldWndProc;

// The services and the main window of this run, for the preview's window
// procedure, which the window system calls with no context of its own.
extern platform::Platform* platformInUse;
extern Mainform* mainform;

// Puts every module-wide value back to its start-up state.
void resetModuleState();

// argumentText: the arguments after the program's path, joined by spaces.
// Returns after the about dialog is shown or the password call; the saver
// modes never return (they end the program).
void Main(platform::Platform& platform, const std::string& argumentText);
bool isFirstInstance(platform::Platform& platform, const std::string& title);

// Whether Main, given this argument text, starts a mode that draws (the
// full-screen saver or the live preview), as against the about dialog and the
// password change, which draw nothing.
bool drawsFrames(const std::string& argumentText);

// The window handle after "/P" or "/A": the text read as a number the lenient
// way, rounded to nearest (ties to even); a text that starts "0x" and a hex
// digit is read as hexadecimal, as X programs print window ids. A value
// outside the signed 32-bit range names no window and gives 0.
platform::WindowHandle readHandle(const std::string& text);

}  // namespace sparks::screensaver
