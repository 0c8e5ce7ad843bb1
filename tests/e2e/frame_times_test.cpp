// The drawing section's frame times: a windowed run reports the time between its drawn frames
// as mean, median, 95th percentile and longest, in order, and over about one second of them.
#include "e2e/run_game.h"
#include "platform/store/temp_dir.h"

#include <gtest/gtest.h>

TEST(WindowFrameTimes, TheDrawingSectionTellsTheTimeBetweenFrames) {
    zel::test::TempDir root;
    auto run = zel::test::runWindowed(root / "data", "--scene Menu --width 320 --height 180 --seconds 1");
    ASSERT_EQ(run.status, 0);
    if (!run.report.contains("drawing")) GTEST_SKIP() << "no GL context on this machine";
    const auto& d = run.report["drawing"];
    const auto& ms = d["frame_ms"];
    ASSERT_TRUE(ms.is_object()) << d.dump();
    const double mean = ms["mean"], p50 = ms["p50"], p95 = ms["p95"], max = ms["max"];
    EXPECT_GT(p50, 0);
    EXPECT_LE(p50, p95);
    EXPECT_LE(p95, max);
    EXPECT_LE(mean, max);
    // The intervals between the frames add up to about the run's second (its first frame comes
    // after the start-up).
    const double frames = d["frames"];
    EXPECT_GT(mean * (frames - 1), 300.0);
    EXPECT_LT(mean * (frames - 1), 1100.0);
}
