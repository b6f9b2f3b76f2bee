// The shell-open routine against a fake opener found first on PATH: what the
// opener receives, what it never receives, and that no child is left behind.
#include <gtest/gtest.h>

#include <glib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/ShellOpen.h"
#include "tests/x11/about/TestSupport.h"

namespace {

using namespace about_test;
using namespace std::chrono_literals;

class ShellOpen : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(childProcesses().empty()) << "children left by an earlier test";
        writeFakeOpener(dir_.path() / "bin");
        log_ = dir_.path() / "opened.log";
        const char* path = std::getenv("PATH");
        oldPath_ = path ? path : "/usr/bin:/bin";
        setenv("PATH", ((dir_.path() / "bin").string() + ":" + oldPath_).c_str(), 1);
        setenv("SPARKS_TEST_OPENER_LOG", log_.c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", oldPath_.c_str(), 1);
        unsetenv("SPARKS_TEST_OPENER_LOG");
    }

    // Runs GLib's loop, which reaps openers that ended, until no child of
    // ours is left, zombie or alive.
    bool allOpenersReaped() {
        return waitUntil(
            [] {
                while (g_main_context_iteration(nullptr, FALSE)) {}
                return childProcesses().empty();
            },
            10s);
    }

    std::vector<std::string> opened() const { return fileLines(log_); }

    TempDir dir_;
    std::filesystem::path log_;
    std::string oldPath_;
};

TEST_F(ShellOpen, HandsTheAddressOverAsOneUntouchedArgument) {
    const std::string injected = (dir_.path() / "injected").string();
    const std::vector<std::string> addresses = {
        "file:///usr/share/doc/sparks/help.html",
        "file:///tmp/a page with spaces.html",
        "http://example.invalid/?a=1&b=2;touch " + injected,
        "$(touch " + injected + ")",
        "`touch " + injected + "`",
        "it's \"quoted\" | touch " + injected,
    };
    std::vector<std::string> expected;
    for (const auto& address : addresses) {
        platform::shellOpenAddress(address);
        // One at a time, so the log keeps the order of the calls.
        ASSERT_TRUE(allOpenersReaped()) << address;
        expected.push_back("1 [" + address + "]");
    }
    EXPECT_EQ(opened(), expected);
    EXPECT_FALSE(std::filesystem::exists(injected)) << "an address ran a command";
}

TEST_F(ShellOpen, RefusesEmptyAndOptionLikeAddresses) {
    for (const char* refused : {"", "-", "--help", "--version", "-e touch x"}) platform::shellOpenAddress(refused);
    platform::shellOpenAddress("sentinel");
    ASSERT_TRUE(allOpenersReaped());
    EXPECT_EQ(opened(), std::vector<std::string>{"1 [sentinel]"});
}

TEST_F(ShellOpen, ReturnsWhileTheOpenerStillRuns) {
    // This opener waits for a go-ahead that only comes after the call returned.
    const auto go = dir_.path() / "go";
    writeFile(dir_.path() / "bin" / "xdg-open",
              "#!/bin/sh\n"
              "while [ ! -e '" +
                  go.string() +
                  "' ]; do sleep 0.02; done\n"
                  "echo \"$1\" >> \"$SPARKS_TEST_OPENER_LOG\"\n",
              true);
    platform::shellOpenAddress("later");
    EXPECT_FALSE(childProcesses().empty()) << "the opener did not start";
    EXPECT_TRUE(opened().empty());
    writeFile(go, "");
    ASSERT_TRUE(allOpenersReaped());
    EXPECT_EQ(opened(), std::vector<std::string>{"later"});
}

TEST_F(ShellOpen, MissingOpenerIsIgnored) {
    setenv("PATH", (dir_.path() / "nothing-here").c_str(), 1);
    platform::shellOpenAddress("file:///tmp/x.html");
    EXPECT_TRUE(allOpenersReaped());
    EXPECT_FALSE(std::filesystem::exists(log_));
}

}  // namespace
