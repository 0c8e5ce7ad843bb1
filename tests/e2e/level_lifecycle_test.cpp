// A level sent to the background and back, through the game itself: it pauses as the pause
// button does and stays paused; a second trip does not resume it.
#include "e2e/run_game.h"

#include <gtest/gtest.h>


namespace zel {
namespace {

// One and two trips must end in the same paused state. The second case matters because a
// background handler that toggled the pause would resume the level on the second trip.
TEST(LevelLifecycleRun, ALevelInPlayPausesInTheBackgroundAndStaysPausedAfter) {
    struct Case {
        const char* script;
        int backgrounds;
    };
    // Script times are seconds: the level is left at 4 and returned to at 4.5, and the second case
    // repeats this at 5 and 5.5, inside the 6-second run.
    const Case cases[] = {
        {"4 background\n4.5 foreground\n", 1},
        {"4 background\n4.5 foreground\n5 background\n5.5 foreground\n", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // The process id is the same for both cases, so they share this folder name; removing it
        // at the end of the loop body gives the second case an empty one.
        const std::string data = "/tmp/zelvaro-level-lifecycle-" + std::to_string(::getpid());
        const test::GameRun run = test::runGame("--scene Level1 --seconds 6 --data-dir " + data, c.script);
        ASSERT_EQ(run.status, 0) << run.stderrText;
        const nlohmann::json& game = run.report.at("game");
        EXPECT_EQ(game.at("current_Status"), "Game_Pause");
        EXPECT_EQ(game.at("dialogs"), nlohmann::json::array({"PauseDialogue"}));
        EXPECT_EQ(game.at("time_scale"), 0);
        EXPECT_EQ(game.at("isCount_Down"), false);
        EXPECT_EQ(run.report.at("lifecycle").at("backgrounds"), c.backgrounds);
        EXPECT_EQ(run.report.at("lifecycle").at("background"), false);
        std::filesystem::remove_all(data);
    }
}

// The control for the test above: the same scene and length without a script still reports play.
TEST(LevelLifecycleRun, WithoutATripTheLevelPlaysOn) {
    const std::string data = "/tmp/zelvaro-level-lifecycle-plain-" + std::to_string(::getpid());
    const test::GameRun run = test::runGame("--scene Level1 --seconds 6 --data-dir " + data);
    ASSERT_EQ(run.status, 0) << run.stderrText;
    EXPECT_EQ(run.report.at("game").at("current_Status"), "Game_Play");
    EXPECT_EQ(run.report.at("game").at("time_scale"), 1);
    std::filesystem::remove_all(data);
}

}  // namespace
}  // namespace zel
