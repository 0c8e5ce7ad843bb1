// The windowed run's frame-time figures, from swaps at known times: a scene's first frame is
// timed from the start of its load and kept out of its frame times (it holds the load), each
// scene's frames are its own, and a mark reports the longest frame near it.
#include "platform/app/frame_timing.h"

#include <gtest/gtest.h>

namespace {

using namespace zel;

constexpr int64_t kMs = 1000000;

struct FrameTiming : ::testing::Test {
    void SetUp() override { frame_timing::reset(); }
    void TearDown() override { frame_timing::reset(); }
};

TEST_F(FrameTiming, NothingSwappedReportsNothing) {
    frame_timing::sceneLoadBeginsAt("Start", 0);
    EXPECT_TRUE(frame_timing::figures().is_null());
}

TEST_F(FrameTiming, ScenesFirstFramesAndMarks) {
    // Start: load at 0, first frame at 120 ms, then 100 frames of 10 ms, one of them 40 ms.
    frame_timing::sceneLoadBeginsAt("Start", 0);
    int64_t t = 120 * kMs;
    frame_timing::swappedAt(t);
    for (int i = 0; i < 100; ++i) frame_timing::swappedAt(t += (i == 50 ? 40 : 10) * kMs);
    // Level1: load begins 5 ms after the last swap; its first frame 200 ms later; 200 frames of
    // 5 ms, a respawn marked before frame 5 with 30 ms frames 10 and 20 frames later, and a
    // 90 ms frame 194 frames after the mark (outside what the mark watches).
    frame_timing::sceneLoadBeginsAt("Level1", t + 5 * kMs);
    frame_timing::swappedAt(t += 205 * kMs);
    for (int i = 0; i < 200; ++i) {
        if (i == 5) frame_timing::markAt("respawn", t);
        frame_timing::swappedAt(t += (i == 15 || i == 25 ? 30 : i == 199 ? 90 : 5) * kMs);
    }
    const nlohmann::json f = frame_timing::figures();
    ASSERT_FALSE(f.is_null());
    EXPECT_EQ(f["frames"], 1 + 100 + 1 + 200);
    EXPECT_EQ(f["first_swap_steady_ns"], 120 * kMs);
    ASSERT_EQ(f["scenes"].size(), 2u);
    const auto& start = f["scenes"][0];
    EXPECT_EQ(start["scene"], "Start");
    EXPECT_NEAR(start["first_frame_ms"].get<double>(), 120.0, 1e-9);
    EXPECT_EQ(start["frames"], 100);
    EXPECT_NEAR(start["p50_ms"].get<double>(), 10.0, 1e-9);
    EXPECT_NEAR(start["max_ms"].get<double>(), 40.0, 1e-9);   // not the load's 120 ms
    EXPECT_NEAR(start["max_at_s"].get<double>(), 0.54, 1e-9);  // 50 frames of 10 ms, then it
    EXPECT_NEAR(start["max_ms_after_first"].get<double>(), 40.0, 1e-9);
    const auto& level = f["scenes"][1];
    EXPECT_EQ(level["scene"], "Level1");
    EXPECT_NEAR(level["first_frame_ms"].get<double>(), 200.0, 1e-9);
    EXPECT_EQ(level["frames"], 200);
    EXPECT_NEAR(level["p50_ms"].get<double>(), 5.0, 1e-9);
    EXPECT_NEAR(level["p99_ms"].get<double>(), 30.0, 1e-9);  // 3 of 200 frames are longer than 5 ms
    EXPECT_NEAR(level["max_ms"].get<double>(), 90.0, 1e-9);
    EXPECT_NEAR(level["max_at_s"].get<double>(), 1.135, 1e-9);  // the scene's last frame
    EXPECT_NEAR(level["max_ms_after_first"].get<double>(), 30.0, 1e-9);  // not the last frame's 90
    ASSERT_EQ(f["marks"].size(), 1u);
    EXPECT_EQ(f["marks"][0]["what"], "respawn");
    EXPECT_NEAR(f["marks"][0]["max_ms_around"].get<double>(), 30.0, 1e-9);
}

}  // namespace
