// Which window system a Linux run picks from its environment and arguments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/PlatformChoice.h"

namespace {

using platform::PlatformChoice;
using platform::SessionEnvironment;

struct ChoiceCase {
    const char* name;
    SessionEnvironment environment;
    std::vector<std::string> args;
    PlatformChoice expected;
};

// requested, waylandNamed, x11Named, waylandBuilt
const SessionEnvironment waylandSession{"", true, false, true};
const SessionEnvironment waylandWithXWayland{"", true, true, true};
const SessionEnvironment x11Session{"", false, true, true};
const SessionEnvironment waylandNotBuilt{"", true, true, false};

const ChoiceCase choiceCases[] = {
    {"WaylandSessionSaver", waylandSession, {"/S"}, PlatformChoice::WaylandElseX11},
    {"WaylandWithXWaylandSaver", waylandWithXWayland, {"/s"}, PlatformChoice::WaylandElseX11},
    {"WaylandSessionDialog", waylandSession, {}, PlatformChoice::WaylandElseX11},
    {"X11SessionSaver", x11Session, {"/S"}, PlatformChoice::X11},
    {"NoSessionAtAll", SessionEnvironment{"", false, false, true}, {"/S"}, PlatformChoice::X11},
    {"BuiltWithoutWayland", waylandNotBuilt, {"/S"}, PlatformChoice::X11},
    {"AskedForX11", SessionEnvironment{"x11", true, true, true}, {"/S"}, PlatformChoice::X11},
    {"AskedForWayland", SessionEnvironment{"wayland", false, true, true}, {"/S"}, PlatformChoice::Wayland},
    {"AskedForWaylandNotBuilt", SessionEnvironment{"wayland", true, true, false}, {"/S"}, PlatformChoice::Unknown},
    {"AskedForSomethingElse", SessionEnvironment{"mir", true, true, true}, {"/S"}, PlatformChoice::Unknown},
    {"AskedInCapitals", SessionEnvironment{"X11", true, true, true}, {"/S"}, PlatformChoice::Unknown},
    // Embedding in another program's window is X11's, whatever the session.
    {"PreviewWithXWayland", waylandWithXWayland, {"/P", "123"}, PlatformChoice::X11},
    {"PreviewJoinedLowerCase", waylandWithXWayland, {"/p123"}, PlatformChoice::X11},
    {"PreviewWithoutX", waylandSession, {"/P", "123"}, PlatformChoice::EmbeddingNeedsX11},
    {"PreviewJoinedWithoutX", waylandSession, {"/p&H2C00007"}, PlatformChoice::EmbeddingNeedsX11},
    {"RootWithoutX", waylandSession, {"--root"}, PlatformChoice::EmbeddingNeedsX11},
    {"ShortRootWithoutX", waylandSession, {"-root"}, PlatformChoice::EmbeddingNeedsX11},
    {"WindowIdWithoutX", waylandSession, {"--window-id", "5"}, PlatformChoice::EmbeddingNeedsX11},
    {"WindowIdJoinedWithoutX", waylandSession, {"-window-id=5"}, PlatformChoice::EmbeddingNeedsX11},
    {"StatusBeforePreview", waylandSession, {"--status", "/P", "5"}, PlatformChoice::EmbeddingNeedsX11},
    {"RootInX11Session", x11Session, {"--root"}, PlatformChoice::X11},
    {"RootNoSessionAtAll", SessionEnvironment{"", false, false, true}, {"--root"}, PlatformChoice::X11},
    {"PreviewBuiltWithoutWayland", SessionEnvironment{"", true, false, false}, {"/P", "5"}, PlatformChoice::X11},
    // Only the first argument names the mode: a later "/P" is the saver's text.
    {"SaverThenP", waylandSession, {"/S", "/P"}, PlatformChoice::WaylandElseX11},
    {"PasswordChange", waylandSession, {"/A", "5"}, PlatformChoice::WaylandElseX11},
    // Wayland asked for cannot embed, even with an X display at hand.
    {"AskedForWaylandPreview",
     SessionEnvironment{"wayland", true, true, true},
     {"/P", "5"},
     PlatformChoice::EmbeddingNeedsX11},
};

class PlatformChoiceTest : public testing::TestWithParam<ChoiceCase> {};

TEST_P(PlatformChoiceTest, PicksTheLayer) {
    const ChoiceCase& c = GetParam();
    EXPECT_EQ(platform::choosePlatform(c.environment, c.args), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Sessions, PlatformChoiceTest, testing::ValuesIn(choiceCases),
                         [](const testing::TestParamInfo<ChoiceCase>& c) { return std::string(c.param.name); });

TEST(PlatformChoice, StatusSwitchIsFoundAnywhere) {
    const struct {
        std::vector<std::string> args;
        bool expected;
    } cases[] = {
        {{"/S", "--status"}, true},   {{"--status", "/S"}, true}, {{"/S"}, false},
        {{"/S", "--statusx"}, false}, {{"-status"}, false},       {{}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::wantsCaptionsPrinted(c.args), c.expected) << testing::PrintToString(c.args);
}

}  // namespace
