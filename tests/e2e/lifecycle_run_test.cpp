// The lifecycle actions through the game itself: the report follows the trips to the background.
#include "e2e/run_game.h"

#include <gtest/gtest.h>

namespace zel {
namespace {

TEST(LifecycleRun, TheReportCountsTheTripsAndTellsWhereTheAppEnded) {
    const test::GameRun run = test::runGame("--seconds 3 --data-dir /tmp/zelvaro-lifecycle-" + std::to_string(::getpid()),
                                            "0.5 background\n1 background\n1.5 foreground\n2 lowmemory\n2.5 background\n");
    ASSERT_EQ(run.status, 0) << run.stderrText;
    const nlohmann::json& l = run.report.at("lifecycle");
    EXPECT_EQ(l.at("backgrounds"), 2);
    EXPECT_EQ(l.at("foregrounds"), 1);
    EXPECT_EQ(l.at("low_memory"), 1);
    EXPECT_EQ(l.at("background"), true);
    std::filesystem::remove_all("/tmp/zelvaro-lifecycle-" + std::to_string(::getpid()));
}

// A hide stops the app as a phone does: no frame runs and no clock of the game moves, in the
// menu as in a level; the audio device idles until the app is back.
TEST(LifecycleRun, AHiddenAppRunsNoFramesItsClocksStopAndItsAudioDeviceIsPaused) {
    const std::string data = "--data-dir /tmp/zelvaro-hide-" + std::to_string(::getpid());
    for (bool back : {true, false}) {
        SCOPED_TRACE(back ? "shown again at 6 s" : "still hidden at the end");
        const test::GameRun run = test::runGame("--scene Menu --seconds 8 " + data,
                                                back ? "0.5 background\n6 foreground\n" : "0.5 background\n");
        ASSERT_EQ(run.status, 0) << run.stderrText;
        const nlohmann::json& r = run.report;
        const double ran = back ? 2.5 : 0.5;  // seconds of frames: before the hide and after the return
        EXPECT_NEAR(r.at("frames").get<double>(), ran * 60, 2);
        EXPECT_NEAR(r.at("time").get<double>(), ran, 0.05) << "the menu's game time stood still";
        EXPECT_NEAR(r.at("unscaled_time").get<double>(), ran, 0.05);
        // The menu's one-second gate runs on game time: it opened after the return, not while hidden.
        EXPECT_EQ(r.at("menu").at("isClickable"), back);
        const nlohmann::json& l = r.at("lifecycle");
        EXPECT_EQ(l.at("suspended"), !back);
        EXPECT_EQ(l.at("audio_device_paused"), !back);
    }
    std::filesystem::remove_all("/tmp/zelvaro-hide-" + std::to_string(::getpid()));
}

}  // namespace
}  // namespace zel
