// The services through the game binary: nothing runs before consent; after it, the facade
// requests its slots, fetches the remote values and reports them.
#include "e2e/run_game.h"
#include "platform/store/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

using zel::test::runGame;

namespace {

// Each test gets a fresh temporary data directory, fills it with override files, then starts the
// game binary on it and checks the JSON report and stderr. Files must be written before the run
// that should see them, and runs within one test share the directory, so what one leaves behind is
// there for the next.
struct ServicesRun : ::testing::Test {
    zel::test::TempDir data;
    std::string dataArg() const { return "--data-dir " + zel::test::quoted(data.path.string()); }
    // The parent folder comes first because an ofstream creates none. The temporary stream closes
    // at the end of its statement, so the text is flushed before a game starts.
    void write(const std::string& rel, const std::string& text) {
        std::filesystem::create_directories((data.path / rel).parent_path());
        std::ofstream(data.path / rel) << text;
    }
};

TEST_F(ServicesRun, NothingBeforeConsentThenSlotsAndRemoteValues) {
    // Present for both runs, so the first shows that even a waiting override is not reported
    // before consent.
    write("remote_config.json", R"({"delay_gamename": 90})");
    auto waiting = runGame(dataArg() + " --seconds 4");
    ASSERT_EQ(waiting.status, 0) << waiting.stderrText;
    const auto& w = waiting.report;
    EXPECT_EQ(w["objects"]["AdsManager"], false);
    EXPECT_FALSE(w.contains("ads"));
    EXPECT_FALSE(w.contains("remote_config"));
    EXPECT_EQ(w["events"], nlohmann::json::array());
    EXPECT_FALSE(w["objects"].contains("AdBanner"));
    EXPECT_FALSE(std::filesystem::exists(data / "analytics.sqlite"));

    // Same directory, but now the button is clicked at 0.5 s, leaving about 3.5 s for the slots to
    // load.
    auto agreed = runGame(dataArg() + " --seconds 4", "0.5 click AgreeButton\n");
    ASSERT_EQ(agreed.status, 0) << agreed.stderrText;
    const auto& a = agreed.report;
    EXPECT_EQ(a["objects"]["AdsManager"], true);
    ASSERT_TRUE(a.contains("ads")) << a.dump();
    // Requested once and loaded, yet with no show: loading alone must not display an ad.
    for (const char* slot : {"banner", "rect_banner", "interstitial_mediation", "interstitial_loading", "rewarded_video"}) {
        EXPECT_EQ(a["ads"][slot]["requests"], 1) << slot;
        EXPECT_EQ(a["ads"][slot]["loaded"], true) << slot;
        EXPECT_EQ(a["ads"][slot]["shows"], 0) << slot;
    }
    EXPECT_EQ(a["ads"]["interstitial_delayed"]["requests"], 0);
    EXPECT_EQ(a["remote_config"]["delayed_Interstitial_value"], 90.0);
    EXPECT_EQ(a["remote_config"]["_FloatValues"]["delay_gamename"], 90.0);
    EXPECT_EQ(a["log"]["error"], 0);
}

TEST_F(ServicesRun, AMalformedOverrideOfTheAdSettingsFallsBackToTheGamesValueNamingFileAndKey) {
    // Well-formed JSON with a string where a number belongs, so the message can name the exact
    // key.
    write("config/ads_network.json", R"({"units": {"zelvaro/rewarded-video": {"fill_rate": "full"}}, "seed": 7})");
    auto run = runGame(dataArg() + " --seconds 3 --log-level info", "0.2 click AgreeButton\n");
    ASSERT_EQ(run.status, 0) << run.stderrText;
    EXPECT_NE(run.stderrText.find("config/ads_network.json: units: units.zelvaro/rewarded-video.fill_rate: expected a number"),
              std::string::npos)
        << run.stderrText;
    EXPECT_NE(run.stderrText.find("using the game's value"), std::string::npos) << run.stderrText;
    // The shipped units stand, so the video loads as it does without the override.
    EXPECT_EQ(run.report["ads"]["rewarded_video"]["loaded"], true);
    // The rejected override must not count as an error in the log.
    EXPECT_EQ(run.report["log"]["error"], 0);
}

}  // namespace
