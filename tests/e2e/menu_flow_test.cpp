// The way from the start scene through the menu and the garage into a level, through the game
// binary: with the mouse, with touches, and with the keyboard or a controller only.
#include "e2e/run_game.h"
#include "platform/store/temp_dir.h"

#include <gtest/gtest.h>

using zel::test::runGame;

namespace {

struct MenuFlow : ::testing::Test {
    zel::test::TempDir data;
    std::string dataArg() const { return "--data-dir " + zel::test::quoted(data.path.string()); }
    // Consent, then the start-up to the menu (loaded at about 15.5 s, buttons open a second later).
    static std::string toMenu() { return "0.5 click AgreeButton\n"; }
};

TEST_F(MenuFlow, FromAFreshDataFolderIntoALevelWithTheMouse) {
    auto run = runGame(dataArg() + " --seconds 40", toMenu() + R"(
17 click Play
18.5 click Level1
19 click Next
24.5 click NextCar
25.5 click Start
30 quit
)");
    ASSERT_EQ(run.status, 0) << run.stderrText;
    const auto& r = run.report;
    EXPECT_EQ(r["scene"], "Level1");
    EXPECT_EQ(r["events"], (nlohmann::json{"scene_1_mainmenu", "scene_2_level", "scene_3_store", "Level1", "car_selected1"}));
    EXPECT_EQ(r["store"]["current_vehicle"], 1) << "the car browsed to is the car saved";
    EXPECT_EQ(r["log"]["error"], 0);
    EXPECT_EQ(r["log"]["warning"], 0) << "a fresh install played as a player does warns of nothing: " << r["log"];
    EXPECT_TRUE(std::filesystem::exists(data / "analytics.sqlite"));
}

TEST_F(MenuFlow, TouchesDriveTheMenuAndTheGarage) {
    // Finger positions are screen pixels from the bottom-left of the 1280 x 720 screen: Play's
    // centre, then the garage's Start.
    auto run = runGame(dataArg() + " --seconds 34", toMenu() + R"(
17 touch 0 228 456 began
17.05 touch 0 228 456 ended
18.5 click Level1
19 click Next
25 touch 1 1098 84 began
25.05 touch 1 1098 84 ended
)");
    ASSERT_EQ(run.status, 0) << run.stderrText;
    EXPECT_EQ(run.report["scene"], "Level1");
    EXPECT_EQ(run.report["events"], (nlohmann::json{"scene_1_mainmenu", "scene_2_level", "scene_3_store", "Level1", "car_selected0"}));
}

TEST_F(MenuFlow, KeyboardOrControllerOnlyAndBackToTheLevelList) {
    // Arrows move the focus, return (a controller's A is space) presses, backspace (B) is back.
    // The outline follows into each new panel and scene: in the garage it starts on Start.
    auto run = runGame(dataArg() + " --seconds 38", toMenu() + R"(
17 key down down
17.05 key down up
17.2 key return down
17.25 key return up
19.2 key space down
19.25 key space up
19.5 key down down
19.55 key down up
19.7 key return down
19.75 key return up
25.2 key up down
25.25 key up up
25.4 key return down
25.45 key return up
26.5 key backspace down
26.55 key backspace up
)");
    ASSERT_EQ(run.status, 0) << run.stderrText;
    const auto& r = run.report;
    EXPECT_EQ(r["scene"], "Menu");
    EXPECT_EQ(r["events"], (nlohmann::json{"scene_1_mainmenu", "scene_2_level", "scene_3_store", "scene_2_level"}));
    EXPECT_EQ(r["store"]["current_vehicle"], 1) << "the focused next-car arrow was pressed";
    EXPECT_EQ(r["menu"]["panels"]["levels"], true) << "back from the garage opens the level list";
    EXPECT_EQ(r["menu"]["panels"]["menu"], false);
    EXPECT_EQ(r["ui"]["focus"], "Level1") << "the outline waits on the level list's first level";
}

}  // namespace
