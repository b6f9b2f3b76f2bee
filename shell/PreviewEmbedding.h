#pragma once
// The live preview: the scene's drawing surface moves into a window that the
// host owns, a window procedure on the surface catches the host's close
// request, and every timer tick checks that the host's window still exists.
#include "platform/Platform.h"
#include "scene/Mainform.h"

namespace sparks::shell {

void hookPreviewWindow(platform::WindowHandle window);
void unhookPreviewWindow(platform::WindowHandle window);
std::int32_t previewWndProc(platform::WindowHandle window, std::uint32_t msg, std::int32_t wParam, std::int32_t lParam);

// Moves the form's surface into the host's window at its client size and
// makes it the form's drawing surface.
void embedPreview(Mainform& form);
// Unloads the form (ending the program) once the host's window is gone or,
// after the surface has been embedded, has closed the preview.
void checkPreviewAlive(Mainform& form);

// The routines above, and the module's preview flag, as the scene's hooks.
PreviewHooks previewHooks();

}  // namespace sparks::shell
