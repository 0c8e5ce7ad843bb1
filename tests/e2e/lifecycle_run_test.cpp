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

}  // namespace
}  // namespace zel
