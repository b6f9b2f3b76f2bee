// The options Linux screen-saver hosts start a saver with, turned into the
// classic command line, or into a usage, a version or a refusal.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "shell/CommandLine.h"
#include "shell/HostOptions.h"

namespace {

using sparks::shell::HostStart;
using Action = HostStart::Action;

// Each row goes to readHostOptions as the split arguments, the same arguments joined by blanks,
// and the value of the environment variable. A row that leaves out the window gets 0 and then
// claims nothing about mode or window, so "/S" and "-s" are checked here only for being passed on
// as text.
TEST(HostOptions, BecomeTheClassicCommandLine) {
    struct Case {
        std::vector<std::string> args;
        const char* hostWindow;  // XSCREENSAVER_WINDOW, nullptr: not set
        Action action;
        std::string argumentText;           // for Run: the text the classic dispatch reads, empty for a host option
        platform::WindowHandle window = 0;  // for Run: the preview's window, 0 where none is asked for
    };
    // Hex and decimal name the same window: 0x2C00007 is 44 * 1048576 + 7 = 46137351. A window
    // given with the option wins over the environment, so "-window-id=77" beside "0x10" gives 77.
    // "--root" counts as a host option only in front: "/S --root" stays classic text. An empty
    // variable fails just as an unset one does, and so does 0, which stands for no window.
    const Case cases[] = {
        // XScreenSaver, xsecurelock and mate-screensaver: the window in the environment.
        {{"--root"}, "0x2C00007", Action::Run, "", 46137351},
        {{"-root"}, "0x2c00007", Action::Run, "", 46137351},
        {{"--root"}, "46137351", Action::Run, "", 46137351},
        {{"--root"}, "0X1F", Action::Run, "", 31},
        {{"--root", "--fps"}, "0x10", Action::Run, "", 16},
        // XScreenSaver's settings preview, and by hand.
        {{"--window-id", "0x2C00007"}, nullptr, Action::Run, "", 46137351},
        {{"-window-id", "1234"}, nullptr, Action::Run, "", 1234},
        {{"--window-id=0x10"}, nullptr, Action::Run, "", 16},
        {{"-window-id=77"}, "0x10", Action::Run, "", 77},
        {{"--help"}, nullptr, Action::Usage, ""},
        {{"-h"}, nullptr, Action::Usage, ""},
        {{"--version"}, nullptr, Action::Version, ""},
        // Everything else is the classic dispatch's, quiet ends included.
        {{}, "0x10", Action::Run, ""},
        {{"/S"}, "0x10", Action::Run, "/S"},
        {{"/P", "0x10"}, nullptr, Action::Run, "/P 0x10", 16},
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
        // Rebuilds the one-line text from the split arguments: no blank before the first, one
        // before each later one, so {"/P", "0x10"} becomes "/P 0x10".
        std::string joined;
        for (const auto& a : c.args) joined += (joined.empty() ? "" : " ") + a;
        // The null pointer of an unset variable has to be replaced before it is appended, since
        // building a string from null is undefined.
        SCOPED_TRACE("args '" + joined + "', XSCREENSAVER_WINDOW " + (c.hostWindow ? c.hostWindow : "unset"));
        const HostStart start = sparks::shell::readHostOptions(c.args, joined, c.hostWindow);
        EXPECT_EQ(start.action, c.action);
        if (c.action == Action::Run) {
            EXPECT_EQ(start.argumentText, c.argumentText);
            // Only rows that expect a window are preview starts. The others include full-screen
            // and unknown switches, for which Preview would be the wrong mode to demand.
            if (c.window != 0) {
                EXPECT_EQ(start.start.mode, platform::Mode::Preview);
                EXPECT_EQ(start.start.window, c.window);
            }
        }
        if (c.action == Action::Fail) {
            // A search backwards from position 0 can match only at the start, so this tests for
            // the prefix without scanning the rest of the message.
            EXPECT_EQ(start.text.rfind("sparks: ", 0), 0u) << start.text;
        }
    }
}

// The range is 1 to 86400, which is 24 * 60 * 60, and both ends are tried along with the values
// just outside them. The number must be the whole argument: a sign, a fraction, a unit or a
// leading blank refuses it.
TEST(HostOptions, IdleTakesAWholeNumberOfSecondsUpToADay) {
    struct Case {
        std::vector<std::string> args;
        // 0 can double as the mark for a refusal because it is itself below the range and never a
        // valid result.
        int seconds;  // 0: refused
    };
    const Case cases[] = {
        {{"--idle", "300"}, 300},
        {{"--idle", "1"}, 1},
        {{"--idle", "86400"}, 86400},
        {{"--idle=60"}, 60},
        {{"--idle", "0"}, 0},
        {{"--idle", "86401"}, 0},
        {{"--idle", "-5"}, 0},
        {{"--idle", "+5"}, 0},
        {{"--idle", "1.5"}, 0},
        {{"--idle", "5s"}, 0},
        {{"--idle", " 5"}, 0},
        {{"--idle", ""}, 0},
        {{"--idle", "99999999999"}, 0},
        {{"--idle="}, 0},
        {{"--idle"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        // The joined text is left empty here, so the result has to come from the argument list
        // alone.
        const HostStart start = sparks::shell::readHostOptions(c.args, "", nullptr);
        if (c.seconds) {
            EXPECT_EQ(start.action, Action::Idle);
            EXPECT_EQ(start.idleSeconds, c.seconds);
            // The option is reported without its value, so "--idle=60" and "--idle 60" leave the
            // same name.
            EXPECT_EQ(start.option, "--idle");
        } else {
            EXPECT_EQ(start.action, Action::Fail);
            // Two messages are told apart. Only a bare "--idle" with nothing after it lacks the
            // seconds; "--idle=" and an empty second argument do give a value, an empty one, and
            // get the range message. The expected text stops at the opening quote, so the refused
            // value that follows is not compared.
            EXPECT_EQ(start.text.rfind(c.args.size() < 2 && c.args[0] == "--idle"
                                           ? "sparks: --idle needs the idle time in seconds\n"
                                           : "sparks: --idle takes a whole number of seconds from 1 to 86400, not '",
                                       0),
                      0u)
                << start.text;
        }
    }
    // An argument after the seconds is named, never dropped (status 2, as every usage error).
    const std::vector<std::vector<std::string>> extra = {
        {"--idle", "5", "--bogus"}, {"--idle", "5", "/S"}, {"--idle=5", "/S"}, {"--idle", "5", "5"}};
    // The last argument is the surplus one in every row, hence args.back(). A valid mode switch
    // such as "/S" is refused like any unknown word, and a second "5" is not taken as a repeat of
    // the first.
    for (const auto& args : extra) {
        SCOPED_TRACE(testing::PrintToString(args));
        const HostStart start = sparks::shell::readHostOptions(args, "", nullptr);
        EXPECT_EQ(start.action, Action::Fail);
        EXPECT_EQ(start.text.rfind("sparks: --idle takes nothing after the seconds, not '" + args.back() + "'\n", 0),
                  0u)
            << start.text;
    }
    // Read once with the rest of the line: the status switch goes to the saver.
    const auto line =
        sparks::shell::readCommandLine("sparks", {"--status", "--idle", "120"}, std::nullopt, nullptr, true);
    // The status switch stands in front of "--idle" and must be taken out first, or the idle
    // option would not lead the line. Its effect is kept in the start data even though the action
    // is not Run.
    EXPECT_EQ(line.action, Action::Idle);
    EXPECT_EQ(line.idleSeconds, 120);
    EXPECT_TRUE(line.start.statusEcho);
    // Only the long option: "-idle" is no host's and stays unknown.
    EXPECT_EQ(sparks::shell::readCommandLine("sparks", {"-idle", "5"}, std::nullopt, nullptr, true).action,
              Action::Fail);
}

// The message has to help in both directions: it names the variable that should have held the
// window, and the switch for someone who wanted the full screen. The exit status is pinned as
// well, because callers outside the program can depend on it.
TEST(HostOptions, RootWithoutAWindowSaysWhereItComesFromAndWhatRunsFullScreen) {
    const HostStart start = sparks::shell::readHostOptions({"--root"}, "--root", nullptr);
    ASSERT_EQ(start.action, Action::Fail);
    EXPECT_NE(start.text.find("XSCREENSAVER_WINDOW"), std::string::npos) << start.text;
    EXPECT_NE(start.text.find("/S"), std::string::npos) << start.text;
    EXPECT_EQ(sparks::shell::usageErrorStatus, 2);
}

// The address of the help page is passed in and must come out unchanged in the text. The remaining
// strings are looked for one by one, so wording and order may change freely as long as each way to
// start is still named.
TEST(HostOptions, UsageNamesEveryWayToStartAndTheHelpPage) {
    const std::string usage = sparks::shell::usageText("file:///somewhere/help.html");
    for (const char* expected : {"/S", "/P <window>", "/C", "/A <window>", "--root", "--window-id", "--help",
                                 "--version", "--idle <seconds>", "XSCREENSAVER_WINDOW", "~/.xscreensaver",
                                 "XSECURELOCK_SAVER=/usr/libexec/xscreensaver/sparks", "file:///somewhere/help.html"})
        EXPECT_NE(usage.find(expected), std::string::npos) << expected;
    EXPECT_EQ(usage.back(), '\n');
    // The whole text is compared, version number included, so this line has to move along with the
    // version.
    EXPECT_EQ(sparks::shell::versionText(), "sparks 0.1.148\n");
}

// readWindowId answers 0 for whatever it cannot read, so a caller cannot tell a literal "0" from
// junk, and need not, as neither names a window.
TEST(HostOptions, WindowIdsAsXProgramsPrintThem) {
    struct Case {
        const char* text;
        long long id;
    };
    // The largest id is 2147483647, or 0x7FFFFFFF; one more gives 0 in either notation instead of
    // wrapping to a negative number. Text is taken whole or not at all: "12abc" is not 12, and
    // blanks on either side are not trimmed.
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

namespace {

using sparks::shell::readCommandLine;

// The whole reading: the status switch wherever it stands, the hosts' options,
// the classic switch, and what is refused where start errors are reported.
TEST(CommandLine, ReadsTheModeOnceWithEverythingThatChoseIt) {
    struct Case {
        std::vector<std::string> args;
        platform::Mode mode;
        platform::WindowHandle window;
        const char* hostOption;
        bool statusEcho;
    };
    using platform::Mode;
    // Every row runs with "0x10" in the environment, yet only "--root" picks it up as window 16;
    // with no arguments the window stays 0. The host option is recorded as it was spelled but
    // without its value, so "-window-id=77" leaves "-window-id". "/a1234" shows a number attached
    // directly to its switch.
    const Case cases[] = {
        {{}, Mode::Configure, 0, "", false},
        {{"/S", "--status"}, Mode::Saver, 0, "", true},
        {{"--status", "/p", "0x10"}, Mode::Preview, 16, "", true},
        {{"--root"}, Mode::Preview, 16, "--root", false},
        {{"-window-id=77", "--status"}, Mode::Preview, 77, "-window-id", true},
        {{"--window-id", "5"}, Mode::Preview, 5, "--window-id", false},
        {{"/a1234"}, Mode::Password, 1234, "", false},
        {{"-s"}, Mode::Unknown, 0, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const auto line = readCommandLine("/usr/bin/sparks", c.args, std::nullopt, "0x10");
        // Start errors are not reported in this call, so even the unknown "-s" is a Run, with
        // Mode::Unknown to say that nothing was selected.
        ASSERT_EQ(line.action, Action::Run);
        EXPECT_EQ(line.start.mode, c.mode);
        EXPECT_EQ(line.start.window, c.window);
        EXPECT_EQ(line.start.hostOption, c.hostOption);
        EXPECT_EQ(line.start.statusEcho, c.statusEcho);
        EXPECT_EQ(line.start.programName, "/usr/bin/sparks");
        // Having a window is not enough to embed: the password row carries window 1234 and still
        // must answer false.
        EXPECT_EQ(line.start.embeds(), c.mode == Mode::Preview);
    }
}

TEST(CommandLine, TheHostsOwnTextIsReadUnlessTheStatusSwitchIsTakenOutOfIt) {
    // Windows keeps the command line as the host passed it; a quote stops the
    // number there, where the split arguments have none.
    EXPECT_EQ(readCommandLine("s", {"/p", "12"}, std::string("/p \"12\""), nullptr).start.window, 0);
    // With no text from the host, the split arguments are all there is to read, and they hold the
    // bare number 12.
    EXPECT_EQ(readCommandLine("s", {"/p", "12"}, std::nullopt, nullptr).start.window, 12);
    // Taken out, the switch leaves the arguments joined.
    const auto line = readCommandLine("s", {"/p", "12", "--status"}, std::string("/p \"12\" --status"), nullptr);
    EXPECT_EQ(line.start.mode, platform::Mode::Preview);
    // The same quoted text gave 0 above. Here it is given up in favour of the joined arguments,
    // "/p 12", which is why the number can be read.
    EXPECT_EQ(line.start.window, 12);
    EXPECT_TRUE(line.start.statusEcho);
    // Once the switch is gone nothing is left, and that must count as a start without arguments,
    // not as an unknown one.
    EXPECT_EQ(readCommandLine("s", {"--status"}, std::string("--status"), nullptr).start.mode,
              platform::Mode::Configure);
}

TEST(CommandLine, AnArgumentThatSelectsNothingIsRefusedWhereStartErrorsAreReported) {
    // The last entry is a single argument with a blank inside it, so it must be quoted whole in
    // the message and not be split into a switch and a number.
    for (const char* arg : {"--bogus", "-window", "/Z", "-fps", "-s", "s", "/", "-help", "/X 0x10"}) {
        SCOPED_TRACE(arg);
        // The valid "/S" behind it does not rescue the line: the first argument decides.
        const auto refused = readCommandLine("sparks", {arg, "/S"}, std::nullopt, "0x10", true);
        EXPECT_EQ(refused.action, Action::Fail);
        EXPECT_EQ(refused.text, std::string("sparks: unknown argument '") + arg + "'; see 'sparks --help'\n");
        // Where they are not (Windows), it ends quietly as the classic hosts expect.
        const auto quiet = readCommandLine("sparks", {arg, "/S"}, std::nullopt, "0x10", false);
        EXPECT_EQ(quiet.action, Action::Run);
        EXPECT_EQ(quiet.start.mode, platform::Mode::Unknown);
    }
    // What selects a mode or a host option is never refused.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {}, {"/s"}, {"/c:1"}, {"/P", "abc"}, {"/a"}, {"--root"}, {"--help"}, {"--version"}, {"--status"}}) {
        // "/P abc" passes because its switch selects a mode, even though no window can be read
        // from it. Help and version end in actions of their own, so the check is for anything but
        // Fail and not for Run.
        const auto line = readCommandLine("sparks", args, std::nullopt, "0x10", true);
        EXPECT_NE(line.action, Action::Fail) << testing::PrintToString(args);
        // The last argument of the call is carried into the start data whatever the action, so
        // later steps can know whether to report their own errors.
        EXPECT_TRUE(line.start.reportsErrors);
    }
}

}  // namespace
