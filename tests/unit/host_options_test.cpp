// The options Linux screen-saver hosts start a saver with, turned into the
// classic command line, or into a usage, a version or a refusal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/HostOptions.h"

namespace {

using sparks::shell::HostStart;
using Action = HostStart::Action;

TEST(HostOptions, BecomeTheClassicCommandLine) {
    struct Case {
        std::vector<std::string> args;
        const char* hostWindow;  // XSCREENSAVER_WINDOW, nullptr: not set
        Action action;
        std::string argumentText;  // for Run
    };
    const Case cases[] = {
        // XScreenSaver, xsecurelock and mate-screensaver: the window in the environment.
        {{"--root"}, "0x2C00007", Action::Run, "/P 46137351"},
        {{"-root"}, "0x2c00007", Action::Run, "/P 46137351"},
        {{"--root"}, "46137351", Action::Run, "/P 46137351"},
        {{"--root"}, "0X1F", Action::Run, "/P 31"},
        {{"--root", "--fps"}, "0x10", Action::Run, "/P 16"},
        // XScreenSaver's settings preview, and by hand.
        {{"--window-id", "0x2C00007"}, nullptr, Action::Run, "/P 46137351"},
        {{"-window-id", "1234"}, nullptr, Action::Run, "/P 1234"},
        {{"--window-id=0x10"}, nullptr, Action::Run, "/P 16"},
        {{"-window-id=77"}, "0x10", Action::Run, "/P 77"},
        {{"--help"}, nullptr, Action::Usage, ""},
        {{"-h"}, nullptr, Action::Usage, ""},
        {{"--version"}, nullptr, Action::Version, ""},
        // Everything else is the classic dispatch's, quiet ends included.
        {{}, "0x10", Action::Run, ""},
        {{"/S"}, "0x10", Action::Run, "/S"},
        {{"/P", "0x10"}, nullptr, Action::Run, "/P 0x10"},
        {{"-s"}, nullptr, Action::Run, "-s"},
        {{"s"}, nullptr, Action::Run, "s"},
        {{"/"}, nullptr, Action::Run, "/"},
        {{"-help"}, nullptr, Action::Run, "-help"},
        {{"--rooted"}, "0x10", Action::Run, "--rooted"},
        {{"-H"}, nullptr, Action::Run, "-H"},
        {{"/S", "--root"}, "0x10", Action::Run, "/S --root"},
        // A host option that cannot be carried out.
        {{"--root"}, nullptr, Action::Fail, ""},
        {{"-root"}, "", Action::Fail, ""},
        {{"--root"}, "0x", Action::Fail, ""},
        {{"--root"}, "window", Action::Fail, ""},
        {{"--root"}, "0", Action::Fail, ""},
        {{"--root"}, " 0x10", Action::Fail, ""},
        {{"--window-id"}, nullptr, Action::Fail, ""},
        {{"--window-id", "-5"}, nullptr, Action::Fail, ""},
        {{"--window-id", "0x80000000"}, nullptr, Action::Fail, ""},
        {{"--window-id="}, nullptr, Action::Fail, ""},
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const auto& a : c.args) joined += (joined.empty() ? "" : " ") + a;
        SCOPED_TRACE("args '" + joined + "', XSCREENSAVER_WINDOW " + (c.hostWindow ? c.hostWindow : "unset"));
        const HostStart start = sparks::shell::readHostOptions(c.args, joined, c.hostWindow);
        EXPECT_EQ(start.action, c.action);
        if (c.action == Action::Run) {
            EXPECT_EQ(start.argumentText, c.argumentText);
        }
        if (c.action == Action::Fail) {
            EXPECT_EQ(start.text.rfind("sparks: ", 0), 0u) << start.text;
        }
    }
}

TEST(HostOptions, RootWithoutAWindowSaysWhereItComesFromAndWhatRunsFullScreen) {
    const HostStart start = sparks::shell::readHostOptions({"--root"}, "--root", nullptr);
    ASSERT_EQ(start.action, Action::Fail);
    EXPECT_NE(start.text.find("XSCREENSAVER_WINDOW"), std::string::npos) << start.text;
    EXPECT_NE(start.text.find("/S"), std::string::npos) << start.text;
    EXPECT_EQ(sparks::shell::usageErrorStatus, 2);
}

TEST(HostOptions, UsageNamesEveryWayToStartAndTheHelpPage) {
    const std::string usage = sparks::shell::usageText("file:///somewhere/help.html");
    for (const char* expected : {"/S", "/P <window>", "/C", "/A <window>", "--root", "--window-id", "--help",
                                 "--version", "XSCREENSAVER_WINDOW", "~/.xscreensaver",
                                 "XSECURELOCK_SAVER=/usr/libexec/xscreensaver/sparks", "file:///somewhere/help.html"})
        EXPECT_NE(usage.find(expected), std::string::npos) << expected;
    EXPECT_EQ(usage.back(), '\n');
    EXPECT_EQ(sparks::shell::versionText(), "sparks 0.1.148\n");
}

TEST(HostOptions, WindowIdsAsXProgramsPrintThem) {
    struct Case {
        const char* text;
        long long id;
    };
    const Case cases[] = {
        {"0x2C00007", 46137351},
        {"0x2c00007", 46137351},
        {"46137351", 46137351},
        {"0x7FFFFFFF", 2147483647},
        {"2147483647", 2147483647},
        {"2147483648", 0},
        {"0x80000000", 0},
        {"0xFFFFFFFFFFFFFFFFF", 0},
        {"0", 0},
        {"0x0", 0},
        {"", 0},
        {"0x", 0},
        {"x10", 0},
        {"12abc", 0},
        {"+12", 0},
        {"-12", 0},
        {" 12", 0},
        {"12 ", 0},
        {"&H10", 0},
        {"1.5", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(sparks::shell::readWindowId(c.text), c.id) << '"' << c.text << '"';
}

}  // namespace
