#pragma once
// Start-up: reads the command line's switch and starts the about dialog, the
// full-screen saver, the live preview or the password change. Also holds the
// module-wide state that the preview embedding and the frame loop share.
#include <cstdint>
#include <string>

#include "platform/Platform.h"
#include "platform/StartRequest.h"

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
// Set when the host's window named for the preview did not exist as the
// preview started and the start reports errors: the line the run, which ends
// at the first tick, writes to stderr before it ends with status 2.
extern std::string previewHostMissing;

// The services and the main window of this run, for the preview's window
// procedure, which the window system calls with no context of its own.
extern platform::Platform* platformInUse;
extern Mainform* mainform;

// Puts every module-wide value back to its start-up state.
void resetModuleState();

// start: the command line as the front read it (readArgumentText). Returns
// after the about dialog is shown or the password call, and at once for no
// mode; the saver modes never return: once their run ends, they unload the
// form and end the program here (Platform::endProgram).
void Main(platform::Platform& platform, const platform::StartRequest& start);
bool isFirstInstance(platform::Platform& platform, const std::string& title);

// The classic argument text (the arguments after the program's path, joined
// by spaces) read the one way the switch is read: its first two characters in
// capitals select the mode, none the about dialog, and after "/P" and "/A"
// the rest is the window (readHandle). Sets the mode and the window.
platform::StartRequest readArgumentText(const std::string& text);

// The window handle after "/P" or "/A": the lenient reading of
// shell::readWindowText (shell/WindowId.h).
platform::WindowHandle readHandle(const std::string& text);

}  // namespace sparks::screensaver
