#include "shell/Screensaver.h"

#include <cctype>
#include <cmath>
#include <limits>
#include <memory>

#include "particles/Convert.h"
#include "scene/Mainform.h"
#include "shell/Configuration.h"
#include "shell/LenientNumber.h"
#include "shell/PreviewEmbedding.h"

namespace sparks::screensaver {

std::int16_t twipsPerPixelX = 0;
std::int16_t twipsPerPixelY = 0;
platform::WindowHandle previewParent = 0;
platform::Rect previewRect;
bool previewActive = false;
bool previewEmbedded = false;
platform::WndProc oldWndProc = nullptr;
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
    platformInUse = nullptr;
    mainform = nullptr;
}

bool isFirstInstance(platform::Platform& platform, const std::string& title) { return platform.findWindow(title) == 0; }

namespace {

// X programs print window ids as "0x" hex, which the lenient reading would
// take for 0 followed by other text; it reads them as hexadecimal instead.
double readHandleNumber(const std::string& text) {
    std::string compact;
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\n') compact += c;
    if (compact.size() > 2 && compact[0] == '0' && (compact[1] == 'x' || compact[1] == 'X') &&
        std::isxdigit(static_cast<unsigned char>(compact[2])))
        return readLenientNumber("&H" + compact.substr(2));
    return readLenientNumber(text);
}

}  // namespace

platform::WindowHandle readHandle(const std::string& text) {
    const double rounded = std::nearbyint(readHandleNumber(text));
    if (!(rounded >= std::numeric_limits<std::int32_t>::min() && rounded <= std::numeric_limits<std::int32_t>::max()))
        return 0;
    return static_cast<platform::WindowHandle>(rounded);
}

namespace {

// The switch: the argument text's first two characters in capitals; none
// means the about dialog.
std::string switchOf(const std::string& argumentText) {
    std::string sw = argumentText.substr(0, 2);
    for (char& c : sw) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return sw.empty() ? "/C" : sw;
}

// Loads the main window for one of the saver modes. It lives until the
// program ends, which the saver modes do from inside it.
Mainform& loadMainform(platform::Platform& platform) {
    static std::unique_ptr<Mainform> form;
    form = std::make_unique<Mainform>(platform);
    form->previewHooks = shell::previewHooks();
    mainform = form.get();
    form->load();
    return *form;
}

}  // namespace

bool drawsFrames(const std::string& argumentText) {
    const std::string sw = switchOf(argumentText);
    return sw == "/S" || sw == "/P";
}

void Main(platform::Platform& platform, const std::string& argumentText) {
    platformInUse = &platform;
    twipsPerPixelX = toInt16(platform.twipsPerPixelX());
    twipsPerPixelY = toInt16(platform.twipsPerPixelY());

    const std::string sw = switchOf(argumentText);
    const std::string rest = argumentText.size() > 2 ? argumentText.substr(2) : "";

    if (sw == "/C") {
        shell::showConfiguration(platform);
    } else if (sw == "/S") {
        if (isFirstInstance(platform, "Screen Saver Main Form")) loadMainform(platform).setup2();
    } else if (sw == "/P") {
        previewParent = readHandle(rest);
        loadMainform(platform).setupPreviewMode();
    } else if (sw == "/A") {
        previewParent = readHandle(rest);
        platform.changePassword("SCRSAVE", previewParent, 0, 0);
    }
}

}  // namespace sparks::screensaver
