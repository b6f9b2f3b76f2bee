#include "shell/PreviewEmbedding.h"

#include "platform/Report.h"
#include "shell/Screensaver.h"

namespace sparks::shell {

using namespace sparks::screensaver;

void hookPreviewWindow(platform::WindowHandle window) {
    oldWndProc = platformInUse->setWindowProc(window, previewWndProc);
}

void unhookPreviewWindow(platform::WindowHandle window) {
    if (oldWndProc == nullptr) return;
    platformInUse->setWindowProc(window, oldWndProc);
    oldWndProc = nullptr;
}

std::int32_t previewWndProc(platform::WindowHandle window, std::uint32_t msg, std::int32_t wParam,
                            std::int32_t lParam) {
    if (oldWndProc == nullptr) return 0;
    if (msg != platform::WM_CLOSE) return platformInUse->callWindowProc(oldWndProc, window, msg, wParam, lParam);
    // Take the surface back into the hidden main window instead of letting it
    // be destroyed; the frame loop then ends the run.
    platformInUse->setParent(mainform->picture1(), mainform->hWnd());
    previewActive = false;
    return 0;
}

void embedPreview(Mainform& form) {
    platform::Platform& p = *platformInUse;
    hookPreviewWindow(form.picture1());
    p.getClientRect(previewParent, previewRect);
    const std::int32_t width = previewRect.right - previewRect.left;
    const std::int32_t height = previewRect.bottom - previewRect.top;
    p.moveWindow(form.picture1(), 0, 0, width, height);
    // The hidden main window takes the same size, given in twips, so that the
    // viewport the resize handler takes from it matches the surface. The twips
    // go back to pixels with the same whole factors: where the screen's own
    // factor is fractional (7.5 at 192 dots per inch), dividing by it would
    // miss the host's size.
    const std::int32_t widthTwips = width * twipsPerPixelX;
    const std::int32_t heightTwips = height * twipsPerPixelY;
    form.moveTwips(form.hWnd(), 0, 0, widthTwips, heightTwips, twipsPerPixelX, twipsPerPixelY);
    form.Form_Resize();
    p.processPendingEvents();
    // A tick in there may have found the host gone: the run ends unembedded.
    if (p.endRequested()) return;
    p.setParent(form.picture1(), previewParent);
    previewActive = true;
    previewEmbedded = true;
    p.showWindow(form.picture1(), true);
    form.drawDC = p.getDC(form.picture1());
}

void checkPreviewAlive(Mainform& form) {
    // A tick can come while set-up is still on its way to the host's window
    // (a loaded machine, a remote display); that is no reason to end the run.
    if (platformInUse->isWindow(previewParent) && !(previewEmbedded && !previewActive)) return;
    if (!previewHostMissing.empty()) {
        platform::reportLine(previewHostMissing);
        form.unloadStatus = 2;
    }
    form.unload();
}

PreviewHooks previewHooks() {
    PreviewHooks hooks;
    hooks.embed = embedPreview;
    hooks.checkAlive = checkPreviewAlive;
    hooks.unhook = unhookPreviewWindow;
    hooks.isActive = [] { return previewActive; };
    return hooks;
}

}  // namespace sparks::shell
