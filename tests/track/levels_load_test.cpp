// Every level scene loads and starts cleanly through the game binary: no warning or error in the
// log, its track laid without a faulty piece, with checkpoints, fall volumes and a finish.
#include "e2e/run_game.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Levels, EveryLevelLoadsWithoutWarningsOnAWholeTrack) {
    for (int n = 1; n <= 11; ++n) {
        const std::string level = "Level" + std::to_string(n);
        SCOPED_TRACE(level);
        auto run = zel::test::runGame("--scene " + level + " --seconds 1");
        ASSERT_EQ(run.status, 0) << run.stderrText;
        EXPECT_EQ(run.report["scene"], level);
        EXPECT_EQ(run.report["log"]["warning"], 0) << run.stderrText;
        EXPECT_EQ(run.report["log"]["error"], 0) << run.stderrText;
        const auto& t = run.report["track"];
        ASSERT_TRUE(t.is_object());
        EXPECT_EQ(t["errors"], 0);
        EXPECT_GE(t["checkpoints"].size(), 1u);
        EXPECT_GT(t["world_bounds"].get<int>(), 1);
        EXPECT_GT(t["finish"].get<double>(), 500.0);
        EXPECT_EQ(run.report["game"]["current_Status"], "Game_Play");
    }
}

}  // namespace
