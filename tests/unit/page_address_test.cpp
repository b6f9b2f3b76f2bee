// Where the about dialog's pages are found: beside an installed program, in
// the build tree, or at a build-time address.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "shell/PageAddress.h"

namespace {

namespace fs = std::filesystem;
using sparks::shell::fileAddress;
using sparks::shell::pageAddress;
using sparks::shell::PageLocations;

class PageAddressTest : public ::testing::Test {
protected:
    PageAddressTest() {
        root = fs::temp_directory_path() / ("sparks-pages-" + std::to_string(getpid()) + " #1;");
        fs::remove_all(root);
        fs::create_directories(root / "bin");
    }
    ~PageAddressTest() override { fs::remove_all(root); }

    void put(const fs::path& file) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "<html></html>\n";
    }

    fs::path root;
    const PageLocations where{"", "../share/sparks", "share/sparks", "/configured/share/sparks", {}};
};

TEST_F(PageAddressTest, InstalledPagesAreFoundBesideTheProgramsPrefix) {
    put(root / "share/sparks/help.html");
    EXPECT_EQ(pageAddress(where, (root / "bin").string(), "help.html"),
              fileAddress((root / "share/sparks/help.html").generic_string()));
}

TEST_F(PageAddressTest, BuildTreePagesAreFoundBesideTheProgram) {
    put(root / "bin/share/sparks/index.html");
    EXPECT_EQ(pageAddress(where, (root / "bin").string(), "index.html"),
              fileAddress((root / "bin/share/sparks/index.html").generic_string()));
}

TEST_F(PageAddressTest, InstalledPagesComeFirst) {
    put(root / "share/sparks/help.html");
    put(root / "bin/share/sparks/help.html");
    EXPECT_EQ(pageAddress(where, (root / "bin").string(), "help.html"),
              fileAddress((root / "share/sparks/help.html").generic_string()));
}

TEST_F(PageAddressTest, MissingPagesPointWhereTheyWouldBeInstalled) {
    put(root / "share/sparks/index.html");  // another page, not the one asked
    EXPECT_EQ(pageAddress(where, (root / "bin").string(), "help.html"),
              fileAddress((root / "share/sparks/help.html").generic_string()));
    EXPECT_EQ(pageAddress(where, "", "help.html"), "file:///configured/share/sparks/help.html");
}

TEST_F(PageAddressTest, ABuildTimeAddressWins) {
    put(root / "share/sparks/help.html");
    PageLocations set = where;
    set.setting = "https://example.org/sparks/help#top;v=1";
    EXPECT_EQ(pageAddress(set, (root / "bin").string(), "help.html"), set.setting);
}

// A program copied on its own has neither folder beside it: its own copy of
// the pages is used then, and only then (asking may write the copy out).
TEST_F(PageAddressTest, TheCarriedCopyServesOnlyWhenNoFolderHoldsThePage) {
    put(root / "carried/help.html");
    struct Case {
        const char* name;
        const char* besideProgram;  // a page put beside the program, or null
        const char* carriedFolder;  // what the program's copy answers, relative to root; null: "" (none)
        fs::path expected;          // relative to root
        int asked;                  // how often the carried folder may be asked for
    };
    const Case cases[] = {
        {"copied alone", nullptr, "carried", "carried/help.html", 1},
        {"installed pages win", "share/sparks/help.html", "carried", "share/sparks/help.html", 0},
        {"build tree pages win", "bin/share/sparks/help.html", "carried", "bin/share/sparks/help.html", 0},
        {"no copy carried", nullptr, nullptr, "share/sparks/help.html", 1},
        {"the copy lacks the page", nullptr, "bin", "share/sparks/help.html", 1},
    };
    for (const Case& c : cases) {
        fs::remove_all(root / "share");
        fs::remove_all(root / "bin/share");
        if (c.besideProgram) put(root / c.besideProgram);
        int asked = 0;
        PageLocations carried = where;
        carried.carriedFolder = [&] {
            ++asked;
            return c.carriedFolder ? (root / c.carriedFolder).string() : std::string();
        };
        EXPECT_EQ(pageAddress(carried, (root / "bin").string(), "help.html"),
                  fileAddress((root / c.expected).lexically_normal().generic_string()))
            << c.name;
        EXPECT_EQ(asked, c.asked) << c.name;
    }
}

TEST(FileAddress, EncodesEverythingButPlainPathCharacters) {
    struct Case {
        const char* path;
        const char* address;
    };
    const Case cases[] = {
        {"/usr/share/sparks/help.html", "file:///usr/share/sparks/help.html"},
        {"/a b/c#d;e%f?g", "file:///a%20b/c%23d%3Be%25f%3Fg"},
        {"/x-y_z.~/\xC3\xA9", "file:///x-y_z.~/%C3%A9"},
        {"C:/Program Files/Sparks/help.html", "file:///C:/Program%20Files/Sparks/help.html"},
        {"/C:/x", "file:///C%3A/x"},
    };
    for (const auto& c : cases) EXPECT_EQ(fileAddress(c.path), c.address) << c.path;
}

}  // namespace
