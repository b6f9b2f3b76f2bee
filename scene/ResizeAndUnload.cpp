// The main window's resize handler (viewport, projection, one frame) and its
// unload handler, which the start-up code runs once the run has ended.
#include <GL/gl.h>
#include <GL/glu.h>

#include "particles/Convert.h"
#include "scene/InitGL.h"
#include "scene/Mainform.h"

namespace sparks {

void Mainform::Form_Resize() {
    if (platform_.isMinimised(hWnd_)) return;
    const platform::Size client = platform_.clientSize(hWnd_);
    widthPx = toInt32(client.width);
    heightPx = toInt32(client.height);
    glViewport(0, 0, widthPx, heightPx);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluOrtho2D(-zoom, zoom, -zoom, zoom);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    render();
}

void Mainform::Form_Unload() {
    if (screensavermode) platform_.showCursor(true);
    if (previewMode) previewHooks.unhook(picture1_);
    if (previewMode || screensavermode) shutdownGL(platform_);
}

}  // namespace sparks
