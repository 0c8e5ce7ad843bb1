// The levels through the game binary, started directly on the level: driven to the finish by the
// keyboard driver, fallen off on purpose, paused with the back key, and timed out.
#include "data/playerData.h"
#include "e2e/run_game.h"
#include "platform/store/atomic_file.h"
#include "platform/store/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using zel::test::runGame;

namespace {

struct LevelRuns : ::testing::Test {
    zel::test::TempDir data;
    std::string dataArg() const { return "--data-dir " + zel::test::quoted(data.path.string()); }
    // The scripted keyboard player drives the levels of the runs in this data folder.
    void keyboardDriver() const {
        std::filesystem::create_directories(data / "config");
        std::ofstream(data / "config" / "game.json") << R"({"keyboard_driver": true})";
    }
    zel::playerData saved() const {
        zel::playerData d;
        auto bytes = zel::readWholeFile(data / "DataFile.dat");
        std::string why;
        EXPECT_TRUE(bytes && zel::readPlayerData(*bytes, d, why)) << why;
        return d;
    }
};

TEST_F(LevelRuns, TheKeyboardDriverFinishesLevel1AndMenuLeavesForTheLevelList) {
    keyboardDriver();
    auto run = runGame(dataArg() + " --scene Level1 --seconds 64", "62 click MenuButton\n");
    ASSERT_EQ(run.status, 0) << run.stderrText;
    const auto& g = run.report["game"];
    EXPECT_EQ(g["current_Status"], "Halt");
    EXPECT_EQ(g["dialogs"], nlohmann::json({"CompleteDialogue", "LevelComplete", "LoadingPanel"}));
    EXPECT_EQ(g["coins"], 10000);
    EXPECT_EQ(g["reset_chance"], 1);  // never fell
    EXPECT_EQ(run.report["time_scale"], 1.0);  // Menu ended the freeze
    EXPECT_EQ(run.report["store"]["level2"], 1);
    EXPECT_EQ(run.report["prefs"]["LevelPlayed"], "Level1");
    EXPECT_EQ(run.report["prefs"]["LevelCompleteCount"], 1.0);
    EXPECT_EQ(run.report["log"]["error"], 0);
    auto d = saved();
    EXPECT_EQ(d.t_C, 10000);
    EXPECT_EQ(d.l2, 1);

    auto after = runGame(dataArg() + " --scene Level1 --seconds 67", "62 click MenuButton\n");
    EXPECT_EQ(after.report["scene"], "Menu");  // 3 s after Menu, through the loading panel
    EXPECT_EQ(after.report["store"]["total_cash"], 20000);
}

TEST_F(LevelRuns, FallingOffRespawnsOnceFreeThenFailsWithoutAVideo) {
    // Full gas and full left from the start: off the left edge within a few seconds.
    const std::string offTheEdge = "3 key up down\n3 key left down\n6 key left up\n6 key up up\n";
    auto first = runGame(dataArg() + " --scene Level1 --seconds 12", offTheEdge + "11 click respawn_Button\n");
    ASSERT_EQ(first.status, 0) << first.stderrText;
    const auto& g = first.report["game"];
    EXPECT_EQ(g["current_Status"], "Game_Play");
    EXPECT_EQ(g["reset_chance"], 0);
    EXPECT_EQ(g["dialogs"], nlohmann::json({"GamePlay"}));
    auto p = first.report["car"]["position"];
    EXPECT_NEAR(p[0].get<double>(), 0, 0.3);  // back on the start checkpoint
    EXPECT_NEAR(p[2].get<double>(), 8, 0.3);

    auto second = runGame(dataArg() + " --scene Level1 --seconds 24",
                          offTheEdge + "11 click respawn_Button\n13 key up down\n13 key left down\n16 key left up\n16 key up up\n");
    const auto& f = second.report["game"];
    EXPECT_EQ(f["current_Status"], "Halt");
    EXPECT_EQ(f["dialogs"], nlohmann::json({"FailedDialogue", "LevelFail"}));
    EXPECT_EQ(second.report["prefs"]["LevelFailCount"], 1.0);
    EXPECT_EQ(second.report["time_scale"], 0.0);
}

TEST_F(LevelRuns, ThePauseKeyPausesAndResumes) {
    auto paused = runGame(dataArg() + " --scene Level1 --seconds 6", "4 back\n");
    EXPECT_EQ(paused.report["game"]["current_Status"], "Game_Pause");
    EXPECT_EQ(paused.report["time_scale"], 0.0);
    EXPECT_EQ(paused.report["game"]["dialogs"], nlohmann::json({"PauseDialogue"}));
    auto resumed = runGame(dataArg() + " --scene Level1 --seconds 6", "4 back\n5 back\n");
    EXPECT_EQ(resumed.report["game"]["current_Status"], "Game_Play");
    EXPECT_EQ(resumed.report["time_scale"], 1.0);
}

TEST_F(LevelRuns, Level2CountsDownSpeedsTheMusicUpAndFailsWhenTheTimeRunsOut) {
    auto early = runGame(dataArg() + " --scene Level2 --seconds 12.5");
    const auto& t = early.report["game"]["timer"];
    EXPECT_EQ(t["text"], "1:20");  // counting from 1:30 since play began at 2.5 s
    EXPECT_EQ(t["pitch"], 1.0);
    auto fast = runGame(dataArg() + " --scene Level2 --seconds 55");
    EXPECT_EQ(fast.report["game"]["timer"]["pitch"], 1.5);
    auto out = runGame(dataArg() + " --scene Level2 --seconds 95");
    const auto& g = out.report["game"];
    EXPECT_EQ(g["current_Status"], "Halt");
    EXPECT_EQ(g["timer"]["text"], "0:0");
    EXPECT_EQ(g["timer"]["pitch"], 1.0);
    EXPECT_EQ(g["dialogs"], nlohmann::json({"FailedDialogue", "LevelFail"}));
    EXPECT_EQ(out.report["prefs"]["LevelFailCount"], 1.0);
}

}  // namespace
