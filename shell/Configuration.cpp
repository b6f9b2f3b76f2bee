#include "shell/Configuration.h"

#include <cmath>
#include <string>

#include "platform/CarriedPages.h"
#include "platform/ProgramPath.h"
#include "shell/ModShellExecute.h"
#include "shell/PageAddress.h"
#include "shell/SparksIcon.h"
#include "sparks/Credits.h"
#include "sparks/PageSettings.h"
#include "sparks/Version.h"

namespace sparks::shell {
namespace {

std::string installedPage(const char* setting, const char* page) {
    const PageLocations where{setting, pages::installedFolder, pages::buildFolder, pages::configuredFolder,
                              platform::carriedPagesFolder};
    return pageAddress(where, platform::programDirectory(), page);
}

}  // namespace

std::string helpPageAddress() { return installedPage(pages::helpPageSetting, "help.html"); }
std::string homePageAddress() { return installedPage(pages::homePageSetting, "index.html"); }

namespace {

using platform::DialogControl;
using Kind = DialogControl::Kind;

constexpr const char* productName = "Sparks";

// The dialog was laid out in twips (1/1440 inch) so that it keeps its
// proportions on any display; the platform tells how many make a pixel.
struct TwipsRect {
    int left, top, width, height;
};

struct ControlDesign {
    Kind kind;
    const char* name;
    const char* text;  // null: filled in when shown
    TwipsRect place;
};

constexpr int dialogWidthTwips = 6375;
constexpr int dialogHeightTwips = 3435;

const ControlDesign controls[] = {
    {Kind::TextBox, "Text1", nullptr, {90, 105, 6135, 2625}},
    {Kind::Label, "Label2", "Sparks team 2005", {150, 2850, 1155, 195}},
    {Kind::LinkLabel, "Label1", "Home page", {150, 3105, 1035, 195}},
    {Kind::Button, "CommandHelp", "Help", {3480, 2895, 1320, 405}},
    {Kind::Button, "Command1", "Close", {4950, 2910, 1275, 390}},
};

// Nearest pixel, ties to even (the default rounding mode). A display that
// reports no measure is taken to have 96 pixels per inch.
int toPixels(int twips, float twipsPerPixel) {
    const double perPixel = twipsPerPixel > 0 ? static_cast<double>(twipsPerPixel) : 15.0;
    return static_cast<int>(std::nearbyint(twips / perPixel));
}

std::string aboutText() {
    const std::string lineEnd = "\r\n";
    std::string text;
    text += std::string(productName) + " by the Sparks team, 2005 - " + homePageAddress() + lineEnd;
    text += lineEnd;
    text += credits::tools + lineEnd;
    text += credits::openGl + lineEnd;
    text += "Icon drawn for Sparks as a 16-colour XPM picture" + lineEnd;
    text += lineEnd;
    text += std::string("Version: ") + sparks::version::text + lineEnd;
    text += "Uses LOD system to determine the number of particles to display" + lineEnd;
    return text;
}

platform::DialogDesc configurationDesign(platform::Platform& p) {
    const float perPixelX = p.twipsPerPixelX();
    const float perPixelY = p.twipsPerPixelY();
    platform::DialogDesc desc;
    desc.caption = std::string(productName) + " GL particle screensaver";
    desc.width = toPixels(dialogWidthTwips, perPixelX);
    desc.height = toPixels(dialogHeightTwips, perPixelY);
    desc.iconXpm = sparksIconXpm();
    for (const auto& design : controls) {
        DialogControl c;
        c.kind = design.kind;
        c.name = design.name;
        c.text = design.text ? design.text : "";
        c.left = toPixels(design.place.left, perPixelX);
        c.top = toPixels(design.place.top, perPixelY);
        c.width = toPixels(design.place.width, perPixelX);
        c.height = toPixels(design.place.height, perPixelY);
        desc.controls.push_back(c);
    }
    return desc;
}

class ConfigurationEvents : public platform::DialogEvents {
public:
    platform::Platform* platform = nullptr;

    // Above every other window, so that the pages Help and the link open
    // do not hide it.
    void onLoad(platform::WindowHandle dialog) override { platform->setTopmost(dialog); }

    void onClick(const std::string& control) override {
        if (control == "CommandHelp") {
            shellOpen(*platform, helpPageAddress());
        } else if (control == "Label1") {
            platform->shellExecute(homePageAddress());
        } else if (control == "Command1") {
            platform->closeDialog();
        }
    }
};

// The dialog outlives showConfiguration, so its events object does too.
ConfigurationEvents configurationEvents;

}  // namespace

void showConfiguration(platform::Platform& p) {
    platform::DialogDesc desc = configurationDesign(p);
    // The text box shows what its description carries from the moment the
    // dialog loads, so the about text is built here rather than in Load.
    for (auto& c : desc.controls)
        if (c.name == "Text1") c.text = aboutText();
    configurationEvents.platform = &p;
    p.showDialog(desc, &configurationEvents);
}

}  // namespace sparks::shell
