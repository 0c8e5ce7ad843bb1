// The whole game, headless, on the test track: a script holds the throttle key and the run
// report's car section shows the car under way.
#include "e2e/run_game.h"

#include <gtest/gtest.h>

namespace zel {
namespace {

TEST(CarRun, KeyboardDrivesTheCarOnTheTestTrack) {
    auto run = test::runGame("--scene TestTrack --seconds 20", "0 key up down\n");
    ASSERT_EQ(run.status, 0) << run.stderrText;
    ASSERT_TRUE(run.report.contains("car")) << run.report.dump();
    const auto& car = run.report["car"];
    EXPECT_TRUE(car["engineRunning"].get<bool>());
    EXPECT_GE(car["currentGear"].get<int>(), 3);
    EXPECT_GT(car["speed"].get<float>(), 90.f);
    EXPECT_GT(car["position"][2].get<float>(), 200.f);
    EXPECT_NEAR(car["position"][1].get<float>(), 0.f, 0.5f);  // on the asphalt
    EXPECT_EQ(run.report["log"]["error"].get<int>(), 0);
}

TEST(CarRun, NoCarNoSection) {
    auto run = test::runGame("--seconds 1");
    ASSERT_EQ(run.status, 0) << run.stderrText;
    EXPECT_FALSE(run.report.contains("car"));
}

}  // namespace
}  // namespace zel
