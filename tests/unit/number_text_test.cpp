// Numbers as the status line writes them: shortest form, at most 15
// significant digits, the user's decimal separator.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "particles/NumberText.h"

TEST(NumberText, StatusLineForm) {
    struct Case {
        double in;
        const char* out;
    };
    const Case cases[] = {{12, "12"},
                          {-0.05, "-0.05"},
                          {4992.5125, "4992.5125"},
                          {(10000.0 - 10) * ((-0.999 + 1) / 2) + 10, "14.995"},
                          {0, "0"},
                          {-0.0, "0"},
                          {0.1 + 0.2, "0.3"},
                          {1.0 / 3, "0.333333333333333"},
                          {123456789012345.6, "123456789012346"},
                          {-0.00724975, "-0.00724975"},
                          {10000, "10000"}};
    for (const auto& c : cases) EXPECT_EQ(sparks::numberText(c.in), c.out) << c.in;
}

// Run by CTest a second time with a comma locale in LC_ALL (see CMakeLists).
TEST(NumberText, UsesTheUserDecimalSeparator) {
    const char* expected = std::getenv("SPARKS_EXPECT_SEPARATOR");
    const std::string sep = expected ? expected : ".";
    EXPECT_EQ(sparks::numberText(-0.05), "-0" + sep + "05");
    EXPECT_EQ(sparks::numberText(4992.5125), "4992" + sep + "5125");
    EXPECT_EQ(sparks::numberText(30), "30");
    // The process-wide locale stays as it was.
    EXPECT_EQ(std::string(setlocale(LC_NUMERIC, nullptr)), "C");
}
