// The start-up flow, end to end through the game binary: consent, game opens, splash, loading
// screen, menu; the save file and the settings the flow leaves behind.
#include "data/playerData.h"
#include "e2e/run_game.h"
#include "platform/store/atomic_file.h"
#include "platform/store/temp_dir.h"

#include <gtest/gtest.h>

using zel::test::runGame;

namespace {

// These tests launch the game binary through runGame, one or more times on the same temporary data
// folder, and check the JSON report, error text and status each run leaves. What one run stores
// there, such as the consent, the next run finds, so the order of runs inside a test matters. Each
// test gets its own empty folder and so begins as a first launch. Passing the folder explicitly
// also keeps runGame from using one of its own, which it deletes after the run.
struct StartupFlow : ::testing::Test {
    zel::test::TempDir data;
    std::string dataArg() const { return "--data-dir " + zel::test::quoted(data.path.string()); }
};

TEST_F(StartupFlow, FirstLaunchWaitsForConsentThenReachesTheMenu) {
    auto waiting = runGame(dataArg() + " --seconds 5");
    ASSERT_EQ(waiting.status, 0) << waiting.stderrText;
    const auto& r = waiting.report;
    EXPECT_EQ(r["scene"], "Start");
    EXPECT_EQ(r["build_index"], 0);
    EXPECT_EQ(r["objects"]["PrivacyPanel"], true);
    EXPECT_EQ(r["objects"]["AdsManager"], false);
    EXPECT_EQ(r["objects"]["StartGame"], false);
    EXPECT_EQ(r["objects"]["Splash"], false);
    EXPECT_EQ(r["prefs"]["PPStr"], 0);
    EXPECT_FALSE(r["prefs"].contains("GameOpenCounter"));  // nothing else started
    // Headless time runs at 60 frames a second: 5 s make 300 frames.
    EXPECT_EQ(r["frames"], 300);

    // The first run left PPStr at 0, so this one meets the consent again. Sixteen seconds leave
    // room for the late click and the whole flow up to the menu.
    auto agreed = runGame(dataArg() + " --seconds 16", "# agree, then follow the start-up\n0.5 click AgreeButton\n");
    ASSERT_EQ(agreed.status, 0) << agreed.stderrText;
    const auto& a = agreed.report;
    EXPECT_EQ(a["scene"], "Menu");
    EXPECT_EQ(a["prefs"]["PPStr"], 1);
    // The run that stopped at the consent was not counted as an open, so this is the first.
    EXPECT_EQ(a["prefs"]["GameOpenCounter"], 1.0);
    EXPECT_EQ(a["prefs"]["LevelCompleteCount"], 0.0);
    EXPECT_EQ(a["prefs"]["LevelFailCount"], 0.0);
    EXPECT_EQ(a["objects"]["data_utility"], true);  // the store survived the scene load
    EXPECT_EQ(a["store"]["total_cash"], 0);
    EXPECT_EQ(a["store"]["level1"], 1);
    EXPECT_EQ(a["log"]["error"], 0);

    auto bytes = zel::readWholeFile(data / "DataFile.dat");
    ASSERT_TRUE(bytes);
    // The expected size follows the length of kSaveLibraryName; only the 316 is fixed.
    EXPECT_EQ(bytes->size(), 316 + zel::kSaveLibraryName.size());
}

TEST_F(StartupFlow, SecondLaunchPassesTheGateAndCountsTheOpen) {
    // This run only stores the consent; it counts as the first open, which makes the next one the
    // second.
    ASSERT_EQ(runGame(dataArg() + " --seconds 1", "0.1 click AgreeButton\n").status, 0);
    auto second = runGame(dataArg() + " --seconds 3");
    ASSERT_EQ(second.status, 0) << second.stderrText;
    const auto& r = second.report;
    EXPECT_EQ(r["objects"]["PrivacyPanel"], false);
    EXPECT_EQ(r["objects"]["StartGame"], true);
    EXPECT_EQ(r["objects"]["AdsManager"], true);
    EXPECT_EQ(r["prefs"]["GameOpenCounter"], 2.0);
}

TEST_F(StartupFlow, SplashShowsFromOneToTenSecondsThenTheLoadingScreen) {
    // Agreeing at once in a run of a tenth of a second stores the consent long before the splash.
    ASSERT_EQ(runGame(dataArg() + " --seconds 0.1", "0 click AgreeButton\n").status, 0);
    struct Case {
        double at;
        bool splash, loading;
        const char* scene;
    };
    // Each case is a fresh launch that ends at its time, so its report is a snapshot of that
    // moment. The times sit on both sides of a change: 0.9 and 1.1 around the splash's start, 9.9
    // and 10.2 around its end.
    for (Case c : {Case{0.9, false, false, "Start"}, Case{1.1, true, false, "Start"}, Case{9.9, true, false, "Start"},
                   Case{10.2, false, true, "Start"}, Case{15.3, false, false, "Menu"}}) {
        auto run = runGame(dataArg() + " --seconds " + std::to_string(c.at));
        ASSERT_EQ(run.status, 0) << run.stderrText;
        EXPECT_EQ(run.report["scene"], c.scene) << c.at;
        // The flags describe objects of the start scene, so those of the Menu case are not read.
        if (std::string(c.scene) == "Start") {
            EXPECT_EQ(run.report["objects"]["Splash"], c.splash) << c.at;
            EXPECT_EQ(run.report["objects"]["Loading"], c.loading) << c.at;
        }
    }
}

// The start is not silent: each consent button clicks, and the splash opens on its sting (also
// on a later launch, which passes the consent at once).
TEST_F(StartupFlow, TheConsentButtonsClickAndTheSplashOpensOnItsSting) {
    struct Case {
        const char* what;
        double seconds;
        const char* script;
        int clicks, stings;
    };
    // The cases share one folder and must keep this order: the first leaves the consent open, the
    // second gives it, the third relies on it. Agreeing at 0.4 s puts the splash at about 1.4 s,
    // after the second run's end at 1.2 s.
    const Case cases[] = {
        {"first launch, before a choice", 2, "", 0, 0},
        {"the policy, then agreed; before the splash", 1.2, "0.2 click PolicyButton\n0.4 click AgreeButton\n", 2, 0},
        {"a later launch, when the splash shows", 1.5, "", 0, 1},
    };
    for (const Case& c : cases) {
        auto run = runGame(dataArg() + " --seconds " + std::to_string(c.seconds), c.script);
        ASSERT_EQ(run.status, 0) << c.what << ": " << run.stderrText;
        const auto& cues = run.report["sound"]["cues"];
        // A cue missing from the report counts as played zero times.
        EXPECT_EQ(cues.value("ui/click", 0), c.clicks) << c.what;
        EXPECT_EQ(cues.value("ui/sting", 0), c.stings) << c.what;
    }
}

TEST_F(StartupFlow, BadInputIsOneLineAndStatusTwo) {
    struct Case {
        std::string args, script, mentions;
    };
    for (const Case& c : std::vector<Case>{
             {"--seconds", "", "--seconds needs a value"},
             {"--bogus", "", "unknown argument"},
             {"--car 12", "", "--car"},
             {"--scene Nowhere --seconds 1", "", "Nowhere"},
             {"--seconds 1", "0.5 click AgreeButton\nsoon quit\n", ":2:"},
             {"--seconds 1", "1 honk\n", "unknown action 'honk'"},
         }) {
        auto run = runGame(dataArg() + " " + c.args, c.script);
        EXPECT_EQ(run.status, 2) << c.args;
        EXPECT_NE(run.stderrText.find(c.mentions), std::string::npos) << c.args << ": " << run.stderrText;
    }
}

TEST_F(StartupFlow, ScenarioActionsReachTheGame) {
    // A click by name that nothing can take is a warning, not a failure; quit ends the run early.
    auto run = runGame(dataArg() + " --seconds 30", "0.2 click NoSuchButton\n0.5 key left shift down\n1 quit\n");
    ASSERT_EQ(run.status, 0) << run.stderrText;
    // Quitting at 1 s gives 60 frames instead of the 1800 that 30 s would take.
    EXPECT_EQ(run.report["frames"], 60);
    EXPECT_EQ(run.report["log"]["warning"], 1);
}

}  // namespace
