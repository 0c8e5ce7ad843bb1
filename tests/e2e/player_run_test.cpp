// A player's runs through the game binary from a fresh data folder: consent, the menu, the level
// list, the garage, Level1 driven to the finish from the keyboard and back to the level list with
// Level2 unlocked; and a run that falls off twice, taking the free respawn, then turning the video
// down.
#include "data/playerData.h"
#include "e2e/run_game.h"
#include "platform/store/atomic_file.h"
#include "platform/store/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using zel::test::runGame;

namespace {

struct PlayerRun : ::testing::Test {
    zel::test::TempDir data;
    std::string dataArg() const { return "--data-dir " + zel::test::quoted(data.path.string()); }
    // Consent, the menu (open at about 16.5 s), Play, Level1, Next, the garage's Start: the level
    // is loaded 3 s later, at about 28.5 s.
    static std::string intoLevel1() {
        return "0.5 click AgreeButton\n17 click Play\n18.5 click Level1\n19 click Next\n25.5 click Start\n";
    }
};

TEST_F(PlayerRun, FromConsentToTheFinishOfLevel1AndBackToTheLevelListWithLevel2Unlocked) {
    std::filesystem::create_directories(data / "config");
    std::ofstream(data / "config" / "game.json") << R"({"keyboard_driver": true})";
    // The keyboard driver finishes at about 75 s; Menu once the end-of-level advert has closed.
    auto run = runGame(dataArg() + " --seconds 92", intoLevel1() + "85 click MenuButton\n");
    ASSERT_EQ(run.status, 0) << run.stderrText;
    const auto& r = run.report;
    EXPECT_EQ(r["scene"], "Menu");
    EXPECT_EQ(r["menu"]["panels"]["levels"], true) << "the menu opens on the level list";
    EXPECT_EQ(r["objects"]["Level2"], true) << "the newly unlocked level is presented";
    EXPECT_EQ(r["store"]["level2"], 1);
    EXPECT_EQ(r["store"]["total_cash"], 10000);
    EXPECT_EQ(r["prefs"]["LevelPlayed"], "Level1");
    EXPECT_EQ(r["prefs"]["LevelCompleteCount"], 1.0);
    EXPECT_EQ(r["events"], (nlohmann::json{"scene_1_mainmenu", "scene_2_level", "scene_3_store", "Level1", "car_selected0",
                                           "interstitial_showed", "interstitial_clicked", "scene_2_level"}));
    EXPECT_EQ(r["log"]["error"], 0);
    zel::playerData saved;
    auto bytes = zel::readWholeFile(data / "DataFile.dat");
    std::string why;
    ASSERT_TRUE(bytes && zel::readPlayerData(*bytes, saved, why)) << why;
    EXPECT_EQ(saved.t_C, 10000);
    EXPECT_EQ(saved.l2, 1);
    EXPECT_EQ(saved.l3, 0);
}

TEST_F(PlayerRun, TwoFallsTheFreeRespawnAtTheCheckpointThenTheVideoOfferClosedFailsTheLevel) {
    // Full gas and full left off the open edge of the first straight, twice.
    const std::string falls = intoLevel1() +
                              "31 key up down\n31 key left down\n34 key left up\n34 key up up\n"
                              "37 click respawn_Button\n"
                              "39 key up down\n39 key left down\n42 key left up\n42 key up up\n";
    auto respawned = runGame(dataArg() + " --seconds 38", falls);
    ASSERT_EQ(respawned.status, 0) << respawned.stderrText;
    const auto& g = respawned.report["game"];
    EXPECT_EQ(g["current_Status"], "Game_Play");
    EXPECT_EQ(g["reset_chance"], 0);
    auto p = respawned.report["car"]["position"];
    EXPECT_NEAR(p[0].get<double>(), 0, 0.3) << "back at the start checkpoint";
    EXPECT_NEAR(p[2].get<double>(), 8, 0.3);

    std::filesystem::remove_all(data.path);
    auto offered = runGame(dataArg() + " --seconds 45", falls);
    EXPECT_EQ(offered.report["game"]["current_Status"], "Game_Revive");
    EXPECT_EQ(offered.report["objects"]["watchVideo_Button"], true);
    EXPECT_EQ(offered.report["objects"]["respawn_Button"], false);

    std::filesystem::remove_all(data.path);
    auto failed = runGame(dataArg() + " --seconds 51", falls + "48 click CloseButton1\n");
    const auto& f = failed.report["game"];
    EXPECT_EQ(f["current_Status"], "Halt");
    // The first failure with a video ready offers free coins in place of the plain fail panel.
    EXPECT_EQ(f["dialogs"], (nlohmann::json{"FailedDialogue", "FreeCoins_Dialogue"}));
    EXPECT_EQ(failed.report["prefs"]["LevelFailCount"], 1.0);
    EXPECT_EQ(failed.report["time_scale"], 0.0);
    EXPECT_EQ(failed.report["log"]["error"], 0);
}

}  // namespace
