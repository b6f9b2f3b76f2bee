/*
 * Checks the controller that trades detail for speed. Settings hold a current value that is read
 * raw or mapped onto their range, and updateLODLevels moves them. Only one call in five acts: it
 * reports the state as a title, moves level a tenth of the way towards the relative error (fps -
 * target) / target, then shifts the settings by an amount taken from the new level. The title is
 * therefore one step behind the values read after it.
 */
#include <gtest/gtest.h>

#include <limits>

#include "lod/LOD.h"

using sparks::LOD;

namespace {

// Collects the reported titles in order. The lambda keeps this, so a copied or moved Titled would
// go on writing to the first object; the tests build it in place. titles stands before lod so that
// it outlives it.
struct Titled {
    std::vector<std::string> titles;
    LOD lod{[this](const std::string& t) { titles.push_back(t); }};
};

}  // namespace

TEST(LODSettings, LookupAndScaling) {
    LOD lod;
    EXPECT_EQ(lod.getSetting("Triangles"), 0);
    EXPECT_EQ(lod.getSettingScaled("Triangles"), 0);

    lod.addSetting("Triangles", 10, 10000, -0.999);
    lod.addSetting("Triangles", 0, 1, 1);  // a duplicate is never seen
    lod.addSetting("wide", 0, 10, 5);      // outside -1..1: clamped on read
    lod.addSetting("low", 0, 10, -3);
    lod.addSetting("upside", 10, 0, -1);  // min > max: always max
    lod.addSetting("mid", 2, 4);          // current defaults to 0
    lod.addSetting("unset", 0, 10, 0.5);

    // The scaled value is (max - min) * (current + 1) / 2 + min: 9990 * 0.0005 + 10 = 14.995.
    EXPECT_DOUBLE_EQ(lod.getSettingScaled("Triangles"), 14.995);
    EXPECT_EQ(lod.getSetting("Triangles"), -0.999);
    EXPECT_EQ(lod.getSettingScaled("triangles"), 0);  // case-sensitive
    EXPECT_EQ(lod.getSettingScaled("Triangles "), 0);
    EXPECT_EQ(lod.getSettingScaled("wide"), 10);
    EXPECT_EQ(lod.getSetting("wide"), 5);
    EXPECT_EQ(lod.getSettingScaled("low"), 0);
    EXPECT_EQ(lod.getSettingScaled("upside"), 0);
    EXPECT_EQ(lod.getSettingScaled("mid"), 3);
    // A setting really named unset scales to 0, although the range formula would give 7.5; it is
    // the name a blank record carries.
    EXPECT_EQ(lod.getSettingScaled("unset"), 0);
    EXPECT_EQ(lod.getSetting("unset"), 0.5);
    EXPECT_EQ(lod.getSettingScaled("missing"), 0);
}

TEST(LODSettings, RecordResetPutsBackItsConstructionValues) {
    sparks::LODItem item;
    item.min = 10;
    item.max = 10000;
    item.current = 0.5;
    item.name = "Triangles";
    item.reset();
    EXPECT_EQ(item.min, -2);
    EXPECT_EQ(item.max, -2);
    EXPECT_EQ(item.current, -2);
    EXPECT_EQ(item.name, "unset");
}

TEST(LODSettings, CurrentMapsOntoRange) {
    for (auto [current, expected] : {std::pair{-1.0, 10.0}, {0.0, 5005.0}, {1.0, 10000.0}}) {
        LOD lod;
        lod.addSetting("Triangles", 10, 10000, current);
        EXPECT_EQ(lod.getSettingScaled("Triangles"), expected) << current;
    }
}

TEST(LODController, WorkedExampleBelowTarget) {
    Titled t;
    t.lod.setTargetFPS(24);
    t.lod.addSetting("Triangles", 10, 10000, 0);
    for (int i = 0; i < 4; ++i) t.lod.updateLODLevels(12);
    EXPECT_TRUE(t.titles.empty());
    EXPECT_EQ(t.lod.getLevel(), 0);

    t.lod.updateLODLevels(12);
    ASSERT_EQ(t.titles, (std::vector<std::string>{"12,0,5005"}));
    // The relative error is (12 - 24) / 24 = -0.5, a tenth of which is -0.05. The setting then
    // moves by 100 * -0.05 / 10000 * 5 = -0.0025, 5 being the boost at 12 fps.
    EXPECT_DOUBLE_EQ(t.lod.getLevel(), -0.05);
    EXPECT_DOUBLE_EQ(t.lod.getSetting("Triangles"), -0.0025);
    EXPECT_DOUBLE_EQ(t.lod.getSettingScaled("Triangles"), 4992.5125);

    for (int i = 0; i < 5; ++i) t.lod.updateLODLevels(12);
    ASSERT_EQ(t.titles.size(), 2u);
    EXPECT_EQ(t.titles[1], "12,-0.05,4992.5125");
    // The gap left is -0.5 + 0.05 = -0.45, so level adds -0.045. The setting's step also takes off
    // a ten-thousandth of its own value: (-47.5 + 0.0025) / 10000 = -0.00474975.
    EXPECT_DOUBLE_EQ(t.lod.getLevel(), -0.095);
    EXPECT_DOUBLE_EQ(t.lod.getSetting("Triangles"), -0.00724975);
    EXPECT_NEAR(t.lod.getSettingScaled("Triangles"), 4968.78749875, 1e-8);
}

TEST(LODController, WorkedExampleAboveTarget) {
    Titled t;
    t.lod.setTargetFPS(24);
    t.lod.addSetting("Triangles", 10, 10000, -0.999);
    for (int i = 0; i < 5; ++i) t.lod.updateLODLevels(30);
    ASSERT_EQ(t.titles, (std::vector<std::string>{"30,0,14.995"}));
    EXPECT_DOUBLE_EQ(t.lod.getLevel(), 0.025);
    // Above the target the pull is far weaker: (0.025 + 0.999) / 10000 = 0.0001024 is added to
    // -0.999.
    EXPECT_DOUBLE_EQ(t.lod.getSetting("Triangles"), -0.9988976);
    EXPECT_NEAR(t.lod.getSettingScaled("Triangles"), 15.506, 0.001);
}

TEST(LODController, BoostTableAtTarget24) {
    // With level fixed by one update from 0, the step's size reveals boost:
    // step = 100 * level / 10000 * boost, level = relError / 10.
    struct Case {
        double fps;
        int boost;
    };
    const Case cases[] = {{24, 1}, {17, 1}, {16, 3}, {15, 4}, {14, 4}, {13, 5}, {11, 5}, {10, 6}, {9, 6},
                          {8, 7},  {7, 7},  {6, 8},  {4, 8},  {3, 9},  {2, 9},  {1, 10}, {0, 10}};
    for (const auto& c : cases) {
        // A fresh controller per row puts level and setting at 0 before the one update. At 16 fps
        // level is -8 / 24 / 10 = -0.0333, and the step is -0.000333 * 3 = -0.001.
        LOD lod;
        lod.setTargetFPS(24);
        lod.addSetting("s", 0, 1, 0);
        for (int i = 0; i < 5; ++i) lod.updateLODLevels(c.fps);
        const double level = ((c.fps - 24) / 24) / 10;
        EXPECT_DOUBLE_EQ(lod.getLevel(), level) << c.fps;
        EXPECT_DOUBLE_EQ(lod.getSetting("s"), ((100 * level) / 10000) * c.boost) << c.fps;
    }
}

TEST(LODController, LevelSettlesAndEverySettingMoves) {
    Titled t;
    t.lod.setTargetFPS(24);
    t.lod.addSetting("Triangles", 10, 100, 0.5);
    t.lod.addSetting("Triangles", 0, 1, 3);  // duplicate, starting outside -1..1
    for (int i = 0; i < 5 * 400; ++i) t.lod.updateLODLevels(60);
    EXPECT_EQ(t.lod.getLevel(), 1);  // relError 1.5 drives it to the bound and holds it
    EXPECT_LE(t.lod.getSetting("Triangles"), 1);
    EXPECT_EQ(t.titles.size(), 400u);
    EXPECT_EQ(t.titles.back().substr(0, 5), "60,1,");

    // At the target the level shrinks by a tenth per update.
    for (int i = 0; i < 5; ++i) t.lod.updateLODLevels(24);
    EXPECT_DOUBLE_EQ(t.lod.getLevel(), 0.9);
}

TEST(LODController, NoSettingsStillReportsAndZeroTargetIsSafe) {
    Titled t;
    t.lod.setTargetFPS(24);
    for (int i = 0; i < 5; ++i) t.lod.updateLODLevels(12);
    // With no setting to look up, the third field of the title is 0, while level still moves.
    EXPECT_EQ(t.titles, (std::vector<std::string>{"12,0,0"}));
    EXPECT_DOUBLE_EQ(t.lod.getLevel(), -0.05);

    Titled z;
    z.lod.setTargetFPS(0);
    z.lod.addSetting("Triangles", 10, 10000, 0);
    // With a target of 0, two updates leave level and setting as they were, so both titles agree.
    for (int i = 0; i < 10; ++i) z.lod.updateLODLevels(12);
    EXPECT_EQ(z.titles, (std::vector<std::string>{"12,0,5005", "12,0,5005"}));
    EXPECT_EQ(z.lod.getSettingScaled("Triangles"), 5005);
}
