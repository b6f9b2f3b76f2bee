// The about dialog as the platform receives it: its description (caption,
// geometry in pixels, icon, about text) and what its events ask of the platform.
#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <set>
#include <string>
#include <vector>

#include "tests/support/fake/FakePlatform.h"
#include "shell/Configuration.h"
#include "shell/SparksIcon.h"
#include "sparks/Version.h"

namespace {

using platform::DialogControl;
using platform::DialogDesc;
using platform::fake::FakePlatform;
using Kind = DialogControl::Kind;

// The result refers into the fake, which must outlive it. A missing dialog throws because
// GoogleTest's fatal assertions work only in functions returning void; the exception fails the
// test all the same.
const DialogDesc& shownDialog(FakePlatform& fake) {
    sparks::shell::showConfiguration(fake);
    if (!fake.dialog) throw std::runtime_error("no dialog shown");
    return *fake.dialog;
}

// The pointer leads into desc.controls and is null when no control has that name, so callers check
// it before use.
const DialogControl* control(const DialogDesc& desc, const std::string& name) {
    for (const auto& c : desc.controls)
        if (c.name == name) return &c;
    return nullptr;
}

// Splits a text whose every line ends in CR LF; a stray CR or LF fails.
std::vector<std::string> crlfLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // For "a\r\nb\r\n" the first pair is found at 1 and start moves to 3; the second is found at 4
    // and start becomes 6, the size, which ends the loop. The closing CR LF therefore adds no
    // empty last line, while an empty line in the middle is kept.
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            // A non-fatal failure, as this function returns a value. The unfinished rest is left
            // out of the result.
            ADD_FAILURE() << "text does not end with CR LF: " << text.substr(start);
            break;
        }
        std::string line = text.substr(start, end - start);
        // The search stops at the first full pair, so what can remain inside a line is a lone CR
        // or LF.
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "stray line break in: " << line;
        lines.push_back(line);
        start = end + 2;
    }
    return lines;
}

TEST(ConfigurationDialog, CaptionNamesTheProduct) {
    FakePlatform fake;
    EXPECT_EQ(shownDialog(fake).caption, "Sparks GL particle screensaver");
    // Being first in the log shows that nothing was asked of the platform before the dialog.
    EXPECT_EQ(fake.calls.front(), "showDialog(Sparks GL particle screensaver)");
}

struct Placement {
    const char* name;
    Kind kind;
    int left, top, width, height;
};

// One screen scale with the pixels expected there: width and height belong to the dialog itself,
// the placements to its controls.
struct GeometryCase {
    const char* what;
    float twipsX, twipsY;
    int width, height;
    std::vector<Placement> controls;
};

// Pixels = twips / twips-per-pixel, to the nearest, ties to even; X measures
// come from the horizontal factor, Y measures from the vertical one.
TEST(ConfigurationDialog, GeometryInPixels) {
    // An inch has 1440 twips, so 96 dpi means 15 twips per pixel and 120 dpi means 12. The cases
    // share the same twips: the top of Command1, 2910, gives 194 at 15, 242.5 and so 242 at 12,
    // and 145.5 and so 146 at 20. Rounding halves up would give 243, truncating would give 145.
    const GeometryCase cases[] = {
        {"96 dpi",
         15,
         15,
         425,
         229,
         {{"Text1", Kind::TextBox, 6, 7, 409, 175},
          {"Label2", Kind::Label, 10, 190, 77, 13},
          {"Label1", Kind::LinkLabel, 10, 207, 69, 13},
          {"CommandHelp", Kind::Button, 232, 193, 88, 27},
          {"Command1", Kind::Button, 330, 194, 85, 26}}},
        // 90/12 = 7.5 -> 8, 150/12 = 12.5 -> 12, 4950/12 = 412.5 -> 412, 390/12 = 32.5 -> 32
        {"120 dpi, halves round to even",
         12,
         12,
         531,
         286,
         {{"Text1", Kind::TextBox, 8, 9, 511, 219},
          {"Label2", Kind::Label, 12, 238, 96, 16},
          {"Label1", Kind::LinkLabel, 12, 259, 86, 16},
          {"CommandHelp", Kind::Button, 290, 241, 110, 34},
          {"Command1", Kind::Button, 412, 242, 106, 32}}},
        // 2850/20 = 142.5 -> 142, 2910/20 = 145.5 -> 146, 390/20 = 19.5 -> 20
        {"different horizontal and vertical factors",
         12,
         20,
         531,
         172,
         {{"Text1", Kind::TextBox, 8, 5, 511, 131},
          {"Label2", Kind::Label, 12, 142, 96, 10},
          {"Label1", Kind::LinkLabel, 12, 155, 86, 10},
          {"CommandHelp", Kind::Button, 290, 145, 110, 20},
          {"Command1", Kind::Button, 412, 146, 106, 20}}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.what);
        FakePlatform fake;
        // The factors must be in place before the dialog is shown, since its pixels are worked out
        // by then.
        fake.twipsX = tc.twipsX;
        fake.twipsY = tc.twipsY;
        const DialogDesc& desc = shownDialog(fake);
        EXPECT_EQ(desc.width, tc.width);
        EXPECT_EQ(desc.height, tc.height);
        // With the lookups by name below, equal counts rule out an extra control without fixing
        // the order of the list.
        ASSERT_EQ(desc.controls.size(), tc.controls.size());
        for (const auto& want : tc.controls) {
            SCOPED_TRACE(want.name);
            const DialogControl* c = control(desc, want.name);
            // Fatal, because the lines below read through the pointer.
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(c->kind, want.kind);
            EXPECT_EQ(c->left, want.left);
            EXPECT_EQ(c->top, want.top);
            EXPECT_EQ(c->width, want.width);
            EXPECT_EQ(c->height, want.height);
        }
    }
}

TEST(ConfigurationDialog, ControlTexts) {
    FakePlatform fake;
    const DialogDesc& desc = shownDialog(fake);
    // The existence checks are fatal because the text comparisons below dereference the result
    // without looking.
    ASSERT_NE(control(desc, "CommandHelp"), nullptr);
    ASSERT_NE(control(desc, "Command1"), nullptr);
    EXPECT_EQ(control(desc, "CommandHelp")->text, "Help");
    EXPECT_EQ(control(desc, "Command1")->text, "Close");
    for (const char* label : {"Label1", "Label2"}) {
        ASSERT_NE(control(desc, label), nullptr) << label;
        EXPECT_FALSE(control(desc, label)->text.empty()) << label;
    }
    EXPECT_NE(control(desc, "Label2")->text.find("2005"), std::string::npos);
}

TEST(ConfigurationDialog, AboutTextLines) {
    FakePlatform fake;
    // The pointer leads into the fake's copy of the description, so it remains valid after this
    // statement.
    const DialogControl* text1 = control(shownDialog(fake), "Text1");
    ASSERT_NE(text1, nullptr);
    const std::vector<std::string> lines = crlfLines(text1->text);
    // Fatal, since the checks below index lines up to 7.
    ASSERT_EQ(lines.size(), 8u) << text1->text;

    EXPECT_NE(lines[0].find("2005"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(sparks::shell::homePageAddress()), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1], "");
    for (std::size_t credit : {2u, 3u, 4u}) EXPECT_FALSE(lines[credit].empty()) << "credit line " << credit + 1;
        // The credits name what this build uses, and nothing of the other build's.
#ifdef _WIN32
    const std::vector<std::string> named{"opengl32", "WGL", "MinGW-w64"};
    const std::vector<std::string> absent{"Mesa", "GLX", "freeglut", "Debian", "GTK"};
#else
    const std::vector<std::string> named{"Mesa", "GLX", "freeglut"};
    // The search is for substrings, so the shorter "MinGW" also catches "MinGW-w64".
    const std::vector<std::string> absent{"opengl32", "WGL", "MinGW", "Windows"};
#endif
    for (const auto& word : named) EXPECT_NE(text1->text.find(word), std::string::npos) << "names no " << word;
    for (const auto& word : absent) EXPECT_EQ(text1->text.find(word), std::string::npos) << "names " << word;
    EXPECT_EQ(lines[5], "");
    EXPECT_EQ(lines[7], "Uses LOD system to determine the number of particles to display");

    // The version line: plain decimal numbers without leading zeros, the program's own.
    const std::string prefix = "Version: ";
    ASSERT_EQ(lines[6].rfind(prefix, 0), 0u) << lines[6];
    // Starts with one empty part, and each dot opens another: "1.2.3" gives three parts. "1..3"
    // also gives three, but the middle one is empty and fails the digit check below.
    std::vector<std::string> parts{""};
    for (char ch : lines[6].substr(prefix.size())) {
        if (ch == '.') parts.emplace_back();
        else parts.back() += ch;
    }
    ASSERT_EQ(parts.size(), 3u) << lines[6];
    for (const auto& part : parts) {
        const bool digits = !part.empty() && part.find_first_not_of("0123456789") == std::string::npos;
        // "0" and "10" pass, "05" does not. An empty part has already made digits false, so its
        // first character is never read.
        EXPECT_TRUE(digits && (part == "0" || part[0] != '0')) << "not a plain decimal: " << part;
    }
    // Compared as text, so the digits must match exactly.
    EXPECT_EQ(parts[0], std::to_string(sparks::version::major));
    EXPECT_EQ(parts[1], std::to_string(sparks::version::minor));
    EXPECT_EQ(parts[2], std::to_string(sparks::version::revision));
}

// The icon must be a well-formed 32 by 32 XPM of at most 16 colours: a
// malformed one is silently dropped by the toolkit.
TEST(ConfigurationDialog, IconIsA32By32XpmOfSixteenColours) {
    FakePlatform fake;
    // Refers into the fake's copy of the description, which lasts as long as the fake.
    const std::vector<std::string>& xpm = shownDialog(fake).iconXpm;
    EXPECT_EQ(xpm, sparks::shell::sparksIconXpm());
    ASSERT_FALSE(xpm.empty());
    int width = 0, height = 0, colours = 0, charsPerPixel = 0;
    // An XPM opens with a line of width, height, number of colours and characters per pixel. All
    // four must be read, because the later checks take their bounds from them.
    ASSERT_EQ(std::sscanf(xpm[0].c_str(), "%d %d %d %d", &width, &height, &colours, &charsPerPixel), 4);
    EXPECT_EQ(width, 32);
    EXPECT_EQ(height, 32);
    EXPECT_LE(colours, 16);
    // Fatal, because the palette and row checks below take one character as one pixel.
    ASSERT_EQ(charsPerPixel, 1);
    // One header line, then a line per colour, then a line per row: 16 colours and 32 rows make 49
    // entries. Checking this first keeps the indexes below within the list.
    ASSERT_EQ(xpm.size(), static_cast<std::size_t>(1 + colours + height));

    std::set<char> palette;
    // A colour line starts with the character that stands for the colour, followed by its
    // definition.
    for (int i = 1; i <= colours; ++i) {
        const std::string& entry = xpm[static_cast<std::size_t>(i)];
        ASSERT_GE(entry.size(), 3u) << entry;
        EXPECT_TRUE(entry.find(" c ") != std::string::npos || entry.find("\tc ") != std::string::npos)
            << "colour entry without a 'c' key: " << entry;
        // insert reports false when the character is already in the set, which would leave its
        // pixels ambiguous.
        EXPECT_TRUE(palette.insert(entry[0]).second) << "colour defined twice: " << entry;
    }
    for (int y = 0; y < height; ++y) {
        // The rows follow the header and the palette: with 16 colours, row 0 is entry 17 and row
        // 31 is entry 48.
        const std::string& row = xpm[static_cast<std::size_t>(1 + colours + y)];
        ASSERT_EQ(row.size(), 32u) << "row " << y;
        // A pixel character must have been defined in the palette collected above.
        for (char pixel : row) EXPECT_TRUE(palette.count(pixel)) << "row " << y << " uses '" << pixel << "'";
    }
}

TEST(ConfigurationEvents, LoadMakesTheDialogTopmost) {
    FakePlatform fake;
    shownDialog(fake);
    // The fake loads the dialog as window 999 while showing it.
    const int shown = fake.indexOf("showDialog(");
    const int topmost = fake.indexOf("setTopmost(999)");
    ASSERT_GE(topmost, 0);
    EXPECT_GT(topmost, shown);
    // Showing and raising are the only two calls, so loading asks nothing further of the platform.
    EXPECT_EQ(fake.calls.size(), 2u);
}

TEST(ConfigurationEvents, ClicksReachThePlatform) {
    struct Case {
        const char* control;
        std::string call;  // the one call the click makes, empty for none
    };
    // The text box and the plain label belong in the table too: a click on them must make no call.
    const Case cases[] = {
        {"CommandHelp", std::string("shellExecute(") + sparks::shell::helpPageAddress() + ")"},
        {"Label1", std::string("shellExecute(") + sparks::shell::homePageAddress() + ")"},
        {"Command1", "closeDialog()"},
        {"Text1", ""},
        {"Label2", ""},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.control);
        FakePlatform fake;
        shownDialog(fake);
        ASSERT_NE(fake.dialogEvents, nullptr);
        // Showing the dialog has already logged calls; remembering the size lets the test look
        // only at what the click adds.
        const std::size_t before = fake.calls.size();
        fake.dialogEvents->onClick(tc.control);
        // Comparing the whole tail, not just searching it, also fails a click that makes its call
        // twice or makes another besides.
        const std::vector<std::string> made(fake.calls.begin() + static_cast<std::ptrdiff_t>(before), fake.calls.end());
        if (tc.call.empty()) EXPECT_TRUE(made.empty());
        else EXPECT_EQ(made, std::vector<std::string>{tc.call});
    }
}

TEST(ConfigurationEvents, TheDialogStaysOpenAfterOpeningAPage) {
    FakePlatform fake;
    shownDialog(fake);
    fake.dialogEvents->onClick("CommandHelp");
    fake.dialogEvents->onClick("Label1");
    // The fake clears this pointer only in closeDialog, so it shows the dialog's state as well as
    // the log does.
    EXPECT_NE(fake.dialog, nullptr);
    EXPECT_FALSE(fake.called("closeDialog"));
    fake.dialogEvents->onClick("Command1");
    EXPECT_EQ(fake.dialog, nullptr);
}

TEST(ConfigurationAddresses, AreTwoDistinctPages) {
    // Held as std::string so that the comparison below is of the text.
    const std::string help = sparks::shell::helpPageAddress(), home = sparks::shell::homePageAddress();
    EXPECT_FALSE(help.empty());
    EXPECT_FALSE(home.empty());
    EXPECT_NE(help, home);
    // The opener would take a leading '-' for an option and refuses such addresses.
    EXPECT_NE(help.front(), '-');
    EXPECT_NE(home.front(), '-');
}

}  // namespace
