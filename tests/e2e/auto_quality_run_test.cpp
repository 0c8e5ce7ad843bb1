// The first launch's quality pick, end to end: a windowed first launch measures its start scene
// and keeps the pick as the player's setting; the next launch and headless runs leave it.
#include "e2e/run_game.h"
#include "platform/store/temp_dir.h"

#include <gtest/gtest.h>


using zel::test::quoted;

namespace {

// A windowed run's report (a failed run fails the test); null without a GL context.
nlohmann::json windowedRun(const std::filesystem::path& data, double seconds) {
    auto run = zel::test::runWindowed(data, "--width 640 --height 360 --seconds " + std::to_string(seconds));
    EXPECT_EQ(run.status, 0);
    return run.report.contains("drawing") ? run.report : nlohmann::json();
}

TEST(WindowAutoQuality, TheFirstWindowedLaunchPicksOnceAndKeepsThePick) {
    zel::test::TempDir root;
    const auto data = root / "data";
    auto first = windowedRun(data, 6);
    if (first.is_null()) GTEST_SKIP() << "no GL context on this machine";
    const auto& a = first["auto_quality"];
    ASSERT_EQ(a["state"], "picked") << a.dump();
    const int picked = a["picked"];
    EXPECT_GE(picked, 0);
    EXPECT_LE(picked, 5);
    EXPECT_GT(a["warmup_ms"].get<double>(), 0.0);
    EXPECT_EQ(first["prefs"]["AutoQuality"], picked);
    EXPECT_EQ(first["store"]["quality_value"], picked) << "the player's setting, saved";

    auto second = windowedRun(data, 0.5);
    ASSERT_FALSE(second.is_null());
    EXPECT_EQ(second["auto_quality"]["state"], "later launch");
    EXPECT_EQ(second["prefs"]["AutoQuality"], picked);
    EXPECT_EQ(second["store"]["quality_value"], picked);
}

TEST(WindowAutoQuality, AHeadlessFirstLaunchMeasuresNothingAndStoresNothing) {
    zel::test::TempDir data;
    auto run = zel::test::runGame("--data-dir " + quoted(data.path.string()) + " --seconds 10");
    ASSERT_EQ(run.status, 0) << run.stderrText;
    EXPECT_EQ(run.report["auto_quality"]["state"], "nothing drawn");
    EXPECT_FALSE(run.report["prefs"].contains("AutoQuality"));
}

}  // namespace
