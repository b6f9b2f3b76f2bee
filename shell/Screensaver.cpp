#include "shell/Screensaver.h"

#include <cctype>
#include <cstdio>
#include <memory>

#include "particles/Convert.h"
#include "scene/Mainform.h"
#include "shell/Configuration.h"
#include "shell/PreviewEmbedding.h"
#include "shell/WindowId.h"

namespace sparks::screensaver {

std::int16_t twipsPerPixelX = 0;
std::int16_t twipsPerPixelY = 0;
platform::WindowHandle previewParent = 0;
platform::Rect previewRect;
bool previewActive = false;
bool previewEmbedded = false;
platform::WndProc oldWndProc = nullptr;
std::string previewHostMissing;
platform::Platform* platformInUse = nullptr;
Mainform* mainform = nullptr;

void resetModuleState() {
    twipsPerPixelX = 0;
    twipsPerPixelY = 0;
    previewParent = 0;
    previewRect = platform::Rect{};
    previewActive = false;
    previewEmbedded = false;
    oldWndProc = nullptr;
    previewHostMissing.clear();
    platformInUse = nullptr;
    mainform = nullptr;
}

bool isFirstInstance(platform::Platform& platform, const std::string& title) { return platform.findWindow(title) == 0; }

platform::WindowHandle readHandle(const std::string& text) { return shell::readWindowText(text).handle; }

namespace {

// The switch: the argument text's first two characters in capitals; none
// means the about dialog. The one place the switch is read.
std::string switchOf(const std::string& argumentText) {
    std::string sw = argumentText.substr(0, 2);
    for (char& c : sw) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return sw.empty() ? "/C" : sw;
}

// What a preview of a window that does not exist says: the window as X
// programs print it, and where it came from when a host option named it.
// Why the window a preview was given cannot hold it: it does not exist, or
// it is the desktop itself.
std::string missingHostText(const platform::StartRequest& start, bool desktop) {
    char id[16];
    std::snprintf(id, sizeof id, "0x%x", static_cast<unsigned>(start.window));
    const bool fromEnvironment = start.hostOption == "--root" || start.hostOption == "-root";
    const std::string named = id + std::string(fromEnvironment ? " (XSCREENSAVER_WINDOW)" : "");
    if (desktop) return "sparks: window " + named + " is the root window, which cannot hold a preview";
    return "sparks: window " + named + " does not exist";
}

// Loads the main window for one of the saver modes. It lives until the
// program ends.
Mainform& loadMainform(platform::Platform& platform) {
    static std::unique_ptr<Mainform> form;
    form = std::make_unique<Mainform>(platform);
    form->previewHooks = shell::previewHooks();
    mainform = form.get();
    form->load();
    return *form;
}

// Where every run of /S and /P ends: set-up and the frame loop return once
// the end was requested (a key, a close, a stop signal, the preview's host
// gone, a lost display); then the form unloads (the pointer back, the
// preview's window procedure unhooked, GL released) and the program ends
// with the status asked for.
void runUntilTheEnd(platform::Platform& platform, Mainform& form, void (Mainform::*setUp)()) {
    (form.*setUp)();
    form.Form_Unload();
    platform.endProgram(platform.endStatus());
}

}  // namespace

platform::StartRequest readArgumentText(const std::string& text) {
    using platform::Mode;
    platform::StartRequest start;
    const std::string sw = switchOf(text);
    const std::string rest = text.size() > 2 ? text.substr(2) : "";
    if (sw == "/C") {
        start.mode = Mode::Configure;
    } else if (sw == "/S") {
        start.mode = Mode::Saver;
    } else if (sw == "/P") {
        start.mode = Mode::Preview;
        start.window = readHandle(rest);
    } else if (sw == "/A") {
        start.mode = Mode::Password;
        start.window = readHandle(rest);
    } else {
        start.mode = Mode::Unknown;
    }
    return start;
}

void Main(platform::Platform& platform, const platform::StartRequest& start) {
    platformInUse = &platform;
    twipsPerPixelX = toInt16(platform.twipsPerPixelX());
    twipsPerPixelY = toInt16(platform.twipsPerPixelY());

    switch (start.mode) {
    case platform::Mode::Configure: shell::showConfiguration(platform); break;
    case platform::Mode::Saver:
        if (isFirstInstance(platform, "Screen Saver Main Form"))
            runUntilTheEnd(platform, loadMainform(platform), &Mainform::setup2);
        break;
    case platform::Mode::Preview:
        previewParent = start.window;
        if (start.reportsErrors && !platform.isWindow(previewParent))
            previewHostMissing = missingHostText(start, platform.isDesktopWindow(previewParent));
        runUntilTheEnd(platform, loadMainform(platform), &Mainform::setupPreviewMode);
        break;
    case platform::Mode::Password:
        previewParent = start.window;
        platform.changePassword("SCRSAVE", previewParent, 0, 0);
        break;
    case platform::Mode::Unknown: break;
    }
}

}  // namespace sparks::screensaver
