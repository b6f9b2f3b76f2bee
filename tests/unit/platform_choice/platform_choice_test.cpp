// Which window system a Linux run picks from its environment and arguments,
// by the table the program carries, and how the chosen are tried.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/WindowSystems.h"
#include "shell/CommandLine.h"

namespace {

using platform::SessionEnvironment;
using platform::StartRequest;
using platform::WindowSystem;

// The connections the table's entries were asked for, in order; each fails
// with its name, so that the choice is seen without a display.
std::vector<std::string> connected;

// The name is a template argument so that each entry gets its own plain function, with no state to
// carry. A string literal is not accepted as such an argument, hence the two constexpr arrays with
// static storage below.
template <const char* name>
std::unique_ptr<platform::Platform> failingConnect(const StartRequest&, std::string& error) {
    connected.emplace_back(name);
    error = std::string("sparks: no ") + name + " here";
    return nullptr;
}
constexpr char waylandName[] = "wayland";
constexpr char x11Name[] = "x11";

// A null connect function stands for a build without Wayland; X11 has one in both tables.
std::vector<WindowSystem> table(bool waylandBuilt) {
    return platform::linuxWindowSystems(waylandBuilt ? failingConnect<waylandName> : nullptr, failingConnect<x11Name>);
}

// The start as the program's front reads it.
StartRequest startOf(const std::vector<std::string>& args) {
    const auto line = sparks::shell::readCommandLine("sparks", args, std::nullopt, "0x10");
    // The check is non-fatal: a line that does not lead to a run marks the test failed, yet its
    // start is still returned.
    EXPECT_EQ(line.action, sparks::shell::HostStart::Action::Run);
    return line.start;
}

using Tried = std::vector<std::string>;
const Tried refused{};  // none tried: the start is refused

// One row of the table. The name becomes part of the test's name, so it must be unique and hold
// only letters, digits and underscores. refusalStatus is read only when expected is empty; the 0
// in the other rows is a filler.
struct ChoiceCase {
    const char* name;
    SessionEnvironment environment;
    bool waylandBuilt;
    std::vector<std::string> args;
    Tried expected;     // the entries tried, in order
    int refusalStatus;  // when refused: 2 for a usage error, 1 otherwise
};

// The first member is the platform asked for through SPARKS_PLATFORM, the second the display
// variables that are set. These objects must stay above choiceCases, which copies them, because
// initialisation follows the order of definition.
const SessionEnvironment waylandSession{"", {"WAYLAND_DISPLAY"}};
const SessionEnvironment waylandWithXWayland{"", {"WAYLAND_DISPLAY", "DISPLAY"}};
const SessionEnvironment x11Session{"", {"DISPLAY"}};
const SessionEnvironment noSession{"", {}};
const Tried wayland{"wayland"}, x11{"x11"}, waylandElseX11{"wayland", "x11"};

// With WAYLAND_DISPLAY alone, /P is refused with 2 when Wayland is built, but x11 is tried when it
// is not. With no session at all x11 is tried too, so a failure then comes from the connection. A
// SPARKS_PLATFORM value that is unknown, in the wrong case or not built gives 1; one that is built
// but cannot embed gives 2.
const ChoiceCase choiceCases[] = {
    {"WaylandSessionSaver", waylandSession, true, {"/S"}, wayland, 0},
    {"WaylandSocketSaver", SessionEnvironment{"", {"WAYLAND_SOCKET"}}, true, {"/S"}, wayland, 0},
    {"WaylandWithXWaylandSaver", waylandWithXWayland, true, {"/s"}, waylandElseX11, 0},
    {"WaylandSessionDialog", waylandSession, true, {}, wayland, 0},
    {"X11SessionSaver", x11Session, true, {"/S"}, x11, 0},
    {"NoSessionAtAll", noSession, true, {"/S"}, x11, 0},
    {"BuiltWithoutWayland", waylandWithXWayland, false, {"/S"}, x11, 0},
    {"BuiltWithoutWaylandNoX", waylandSession, false, {"/S"}, x11, 0},
    {"AskedForX11", SessionEnvironment{"x11", {"WAYLAND_DISPLAY", "DISPLAY"}}, true, {"/S"}, x11, 0},
    {"AskedForWayland", SessionEnvironment{"wayland", {"DISPLAY"}}, true, {"/S"}, wayland, 0},
    {"AskedForWaylandNotBuilt",
     SessionEnvironment{"wayland", {"WAYLAND_DISPLAY", "DISPLAY"}},
     false,
     {"/S"},
     refused,
     1},
    {"AskedForSomethingElse", SessionEnvironment{"mir", {"WAYLAND_DISPLAY", "DISPLAY"}}, true, {"/S"}, refused, 1},
    {"AskedInCapitals", SessionEnvironment{"X11", {"WAYLAND_DISPLAY", "DISPLAY"}}, true, {"/S"}, refused, 1},
    // Embedding in another program's window is X11's, whatever the session.
    {"PreviewWithXWayland", waylandWithXWayland, true, {"/P", "123"}, x11, 0},
    {"PreviewJoinedLowerCase", waylandWithXWayland, true, {"/p123"}, x11, 0},
    {"PreviewWithoutX", waylandSession, true, {"/P", "123"}, refused, 2},
    {"PreviewJoinedWithoutX", waylandSession, true, {"/p&H2C00007"}, refused, 2},
    {"RootWithoutX", waylandSession, true, {"--root"}, refused, 2},
    {"ShortRootWithoutX", waylandSession, true, {"-root"}, refused, 2},
    {"WindowIdWithoutX", waylandSession, true, {"--window-id", "5"}, refused, 2},
    {"WindowIdJoinedWithoutX", waylandSession, true, {"-window-id=5"}, refused, 2},
    {"StatusBeforePreview", waylandSession, true, {"--status", "/P", "5"}, refused, 2},
    {"RootInX11Session", x11Session, true, {"--root"}, x11, 0},
    {"RootNoSessionAtAll", noSession, true, {"--root"}, x11, 0},
    {"PreviewBuiltWithoutWayland", waylandSession, false, {"/P", "5"}, x11, 0},
    // Only the first argument names the mode: a later "/P" is the saver's text.
    {"SaverThenP", waylandSession, true, {"/S", "/P"}, wayland, 0},
    {"PasswordChange", waylandSession, true, {"/A", "5"}, wayland, 0},
    // Wayland asked for cannot embed, even with an X display at hand.
    {"AskedForWaylandPreview",
     SessionEnvironment{"wayland", {"WAYLAND_DISPLAY", "DISPLAY"}},
     true,
     {"/P", "5"},
     refused,
     2},
};

class PlatformChoiceTest : public testing::TestWithParam<ChoiceCase> {};

TEST_P(PlatformChoiceTest, PicksTheLayer) {
    const ChoiceCase& c = GetParam();
    const auto systems = table(c.waylandBuilt);
    // choice.tried holds pointers, so the table is a named local; a temporary would be destroyed
    // at the end of this statement, before the names are read.
    const auto choice = platform::chooseWindowSystems(systems, c.environment, startOf(c.args));
    Tried tried;
    for (const WindowSystem* system : choice.tried) tried.emplace_back(system->name);
    EXPECT_EQ(tried, c.expected);
    // A refusal must also carry its status and a message that begins with the program's name.
    if (c.expected.empty()) {
        EXPECT_EQ(choice.refusal.status, c.refusalStatus);
        EXPECT_EQ(choice.refusal.message.rfind("sparks: ", 0), 0u) << choice.refusal.message;
    }
}

INSTANTIATE_TEST_SUITE_P(Sessions, PlatformChoiceTest, testing::ValuesIn(choiceCases),
                         [](const testing::TestParamInfo<ChoiceCase>& c) { return std::string(c.param.name); });

// The switch must match a whole argument with both dashes: --statusx and -status do not set it. It
// is found both before and after /S.
TEST(PlatformChoice, StatusSwitchIsFoundAnywhere) {
    const struct {
        std::vector<std::string> args;
        bool expected;
    } cases[] = {
        {{"/S", "--status"}, true},   {{"--status", "/S"}, true}, {{"/S"}, false},
        {{"/S", "--statusx"}, false}, {{"-status"}, false},       {{}, false},
    };
    for (const auto& c : cases) {
        const auto line = sparks::shell::readCommandLine("sparks", c.args, std::nullopt, nullptr);
        EXPECT_EQ(line.start.statusEcho, c.expected) << testing::PrintToString(c.args);
    }
}

TEST(PlatformChoice, TheChosenAreTriedInOrderAndEveryReasonIsKept) {
    const auto systems = table(true);
    // connected is shared by the tests here and grows with each connection, so it is emptied
    // before the calls whose order is checked.
    connected.clear();
    platform::OpenFailure failure;
    EXPECT_EQ(platform::openWindowSystem(systems, waylandWithXWayland, startOf({"/S"}), failure), nullptr);
    EXPECT_EQ(connected, (Tried{"wayland", "x11"}));
    // Each connector's error begins with "sparks: "; the joined message keeps that prefix once and
    // puts a semicolon between the reasons.
    EXPECT_EQ(failure.message, "sparks: no wayland here; no x11 here");
    EXPECT_EQ(failure.status, 1);

    // Refused: nothing is tried, and the reason says what would serve.
    connected.clear();
    // failure is reused from the call above, so its status must change from 1 to 2 here.
    EXPECT_EQ(platform::openWindowSystem(systems, waylandSession, startOf({"--root"}), failure), nullptr);
    EXPECT_TRUE(connected.empty());
    EXPECT_EQ(failure.status, 2);
    EXPECT_NE(failure.message.find("needs X11, and DISPLAY is not set"), std::string::npos) << failure.message;
    const SessionEnvironment askedForWayland{"wayland", {"WAYLAND_DISPLAY", "DISPLAY"}};
    EXPECT_EQ(platform::openWindowSystem(systems, askedForWayland, startOf({"/P", "5"}), failure), nullptr);
    EXPECT_NE(failure.message.find("needs X11, not SPARKS_PLATFORM=wayland"), std::string::npos) << failure.message;
    const SessionEnvironment askedForMir{"mir", {"DISPLAY"}};
    // With Wayland left out of the table, the message offers x11 alone as an accepted value.
    EXPECT_EQ(platform::openWindowSystem(table(false), askedForMir, startOf({"/S"}), failure), nullptr);
    EXPECT_EQ(failure.message, "sparks: SPARKS_PLATFORM must be x11, not 'mir'");
    // connected has not been cleared since the --root call, so this covers the two later refusals
    // as well.
    EXPECT_TRUE(connected.empty());
}

}  // namespace
