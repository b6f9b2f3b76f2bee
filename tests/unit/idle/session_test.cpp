// What the watcher keeps of a session's own: the inhibitions applications take
// over the bus (cookies, owners, their leaving) and the lock's key, the same
// for every spelling of one display.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "idle/Inhibitors.h"
#include "idle/SessionKey.h"

namespace {

using sparks::idle::Inhibitors;
using sparks::idle::sessionKey;

TEST(Inhibitors, OnlyTheOwnerEndsItsOwnAndLeavingTheBusEndsAllOfThem) {
    Inhibitors held;
    const auto video = held.add(":1.7", "mpv", "Playing video");
    const auto audio = held.add(":1.7", "mpv", "");
    const auto browser = held.add(":1.9", "firefox", "audio-playing");
    EXPECT_NE(video, 0u);
    EXPECT_EQ((std::set{video, audio, browser}).size(), 3u);
    EXPECT_EQ(held.describe(), R"(mpv ("Playing video"), mpv, firefox ("audio-playing"))");
    // Another caller's cookie, or one never given, ends nothing.
    EXPECT_FALSE(held.remove(browser, ":1.7"));
    EXPECT_FALSE(held.remove(browser + 100, ":1.9"));
    EXPECT_TRUE(held.remove(browser, ":1.9"));
    EXPECT_FALSE(held.remove(browser, ":1.9"));  // once
    EXPECT_FALSE(held.holds(":1.9"));
    // The caller left the bus without UnInhibit: all of its own go.
    EXPECT_EQ(held.removeOwner(":1.7"), 2u);
    EXPECT_TRUE(held.empty());
    EXPECT_EQ(held.describe(), "");
    // Nameless callers are named by their bus name.
    held.add(":1.12", "", "");
    EXPECT_EQ(held.describe(), ":1.12");
}

TEST(Inhibitors, ACookieEndedIsNotGivenAgainAtOnceAndThoseHeldAreUnique) {
    Inhibitors held;
    const auto kept = held.add(":1.1", "a", "");
    // A cookie handed back is not reused next: a late second UnInhibit of it
    // must not end someone else's.
    std::uint32_t last = kept;
    for (int i = 0; i < 5; ++i) {
        const auto cookie = held.add(":1.2", "b", "");
        EXPECT_GT(cookie, last);
        held.remove(last = cookie, ":1.2");
    }
    // Cookies are unique among those held, whichever owner.
    std::set<std::uint32_t> seen{kept};
    for (int i = 0; i < 1000; ++i) EXPECT_TRUE(seen.insert(held.add(":1.3", "c", "")).second);
    EXPECT_EQ(held.removeOwner(":1.3"), 1000u);
    EXPECT_TRUE(held.holds(":1.1"));
}

TEST(SessionKey, EverySpellingOfOneXDisplayIsOneSession) {
    const std::string host = "box";
    struct Case {
        const char* display;
        const char* key;
    };
    const Case cases[] = {
        {":1", "x11-1"},
        {":1.0", "x11-1"},
        {":1.1", "x11-1"},
        {"unix:1", "x11-1"},
        {"localhost:1", "x11-1"},
        {"box:1.0", "x11-1"},
        {"box.example.org:1", "x11-1"},
        {"127.0.0.1:1", "x11-1"},
        {"unix/:1", "x11-1"},
        {":01", "x11-1"},
        {":10", "x11-10"},
        {"other:1", "x11-other-1"},  // another machine's display is another session
        {"other:1.0", "x11-other-1"},
        {":x", "x11-_x"},  // not a display name: kept as written, made file-safe
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display);
        EXPECT_EQ(sessionKey(nullptr, c.display, "/run/user/1", host), c.key);
        EXPECT_EQ(sessionKey("", c.display, "/run/user/1", host), c.key);
    }
    EXPECT_EQ(sessionKey(nullptr, nullptr, "/run/user/1", host), "session");
}

#ifndef _WIN32
// Symbolic links and Wayland sockets: Linux only.
TEST(SessionKey, AWaylandSocketIsKeyedByItsResolvedPath) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("sparks-session-key-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "run");
    const std::string runtime = (dir / "run").string();
    { std::ofstream((dir / "run" / "wayland-1").string()); }
    std::filesystem::create_symlink(dir / "run" / "wayland-1", dir / "link-1");
    const std::string key = sessionKey("wayland-1", ":0", runtime.c_str(), "box");
    EXPECT_EQ(key.rfind("wayland_", 0), 0u) << key;
    EXPECT_EQ(sessionKey((runtime + "/wayland-1").c_str(), nullptr, "/elsewhere", "box"), key);
    EXPECT_EQ(sessionKey((dir / "link-1").c_str(), nullptr, runtime.c_str(), "box"), key);
    EXPECT_EQ(sessionKey((runtime + "//./wayland-1").c_str(), nullptr, runtime.c_str(), "box"), key);
    EXPECT_NE(sessionKey("wayland-2", nullptr, runtime.c_str(), "box"), key);
    EXPECT_EQ(key.find('/'), std::string::npos);
    std::filesystem::remove_all(dir);
}
#endif

}  // namespace
