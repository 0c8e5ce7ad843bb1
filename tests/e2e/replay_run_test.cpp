// Recorded runs through the game binary: best times kept and beaten across runs, the level's
// best run kept as its replay file, --replay re-simulating a run to the bit (put-backs, pauses
// and the pause key included), and replay files that cannot be used refused in one line.
#include "e2e/run_game.h"
#include "platform/store/atomic_file.h"
#include "platform/store/temp_dir.h"
#include "replay/replay_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using zel::test::quoted;
using zel::test::runGame;

namespace {

struct ReplayRuns : ::testing::Test {
    zel::test::TempDir data;
    std::string dataArg(const std::string& sub = "") const { return "--data-dir " + quoted((data.path / sub).string()); }
    std::filesystem::path replayFile(const std::string& level) const { return data.path / "replays" / (level + ".zrp"); }
    std::vector<uint8_t> bytes(const std::filesystem::path& p) const {
        auto b = zel::readWholeFile(p);
        return b ? *b : std::vector<uint8_t>{};
    }
    zel::replay::Replay read(const std::filesystem::path& p) const {
        zel::replay::Replay r;
        std::string why;
        EXPECT_TRUE(zel::replay::decode(bytes(p), r, why)) << why;
        return r;
    }
    void keyboardDriver() const {
        std::filesystem::create_directories(data / "config");
        std::ofstream(data / "config" / "game.json") << R"({"keyboard_driver": true})";
    }
    // --replay of `file`, headless, in a data folder of its own: the report's replay section.
    nlohmann::json replayOf(const std::filesystem::path& file) const {
        auto run = runGame(dataArg("playback") + " --replay " + quoted(file.string()));
        EXPECT_EQ(run.status, 0) << run.stderrText;
        EXPECT_EQ(run.report["log"]["warning"], 0);
        return run.report["replay"];
    }
};

// The computer driver on Level1 with car 2: about 33 s. Pressing the reposition button at 8 s
// puts the car back behind where it was.
const std::string kComputer = " --scene Level1 --car 2 --autodrive";

TEST_F(ReplayRuns, BestTimeIsKeptWhenBeatenAndKeptByASlowerRun) {
    auto first = runGame(dataArg() + kComputer);
    ASSERT_EQ(first.status, 0) << first.stderrText;
    const auto& r1 = first.report["results"];
    ASSERT_EQ(r1["result"], "complete");
    const double t1 = r1["finish_time"];
    EXPECT_GT(t1, 25.0);
    EXPECT_TRUE(r1["new_best"]);
    EXPECT_TRUE(r1["best_before"].is_null());
    EXPECT_EQ(r1["best_time"], t1);
    EXPECT_EQ(r1["coins_earned"], 10000);
    EXPECT_EQ(r1["distance_share"], 1.0);
    EXPECT_EQ(r1["replay_file"], "Level1.zrp");
    EXPECT_NEAR(first.report["prefs"]["BestTime_Level1_Car2"].get<double>(), t1, 0.006);
    const std::vector<uint8_t> kept = bytes(replayFile("Level1"));
    ASSERT_FALSE(kept.empty());
    EXPECT_NEAR(read(replayFile("Level1")).finishTime(), t1, 0.006);

    // Slower: put back once on the way. The best and the kept run stay.
    auto slower = runGame(dataArg() + kComputer + " --seconds 70", "8 click RepositionButton\n");
    ASSERT_EQ(slower.status, 0) << slower.stderrText;
    const auto& r2 = slower.report["results"];
    ASSERT_EQ(r2["result"], "complete");
    EXPECT_GT(r2["finish_time"].get<double>(), t1);
    EXPECT_EQ(r2["repositions"], 1);
    EXPECT_FALSE(r2["new_best"]);
    EXPECT_EQ(r2["best_before"], t1);
    EXPECT_EQ(r2["best_time"], t1);
    EXPECT_TRUE(r2["replay_file"].is_null());
    EXPECT_EQ(bytes(replayFile("Level1")), kept);

    // Faster: the keyboard driver takes the bends harder. A new best, and its run is kept.
    keyboardDriver();
    auto faster = runGame(dataArg() + " --scene Level1 --car 2 --seconds 45");
    ASSERT_EQ(faster.status, 0) << faster.stderrText;
    const auto& r3 = faster.report["results"];
    ASSERT_EQ(r3["result"], "complete");
    const double t3 = r3["finish_time"];
    EXPECT_LT(t3, t1);
    EXPECT_TRUE(r3["new_best"]);
    EXPECT_EQ(r3["best_before"], t1);
    EXPECT_EQ(r3["best_time"], t3);
    EXPECT_EQ(r3["replay_file"], "Level1.zrp");
    EXPECT_NEAR(read(replayFile("Level1")).finishTime(), t3, 0.006);
}

TEST_F(ReplayRuns, ReplayOfAComputerDriverRunMatchesItsFinishTimeAndPoseExactly) {
    auto rec = runGame(dataArg() + kComputer);
    ASSERT_EQ(rec.status, 0) << rec.stderrText;
    const auto play = replayOf(replayFile("Level1"));
    EXPECT_EQ(play["mode"], "resimulate");
    EXPECT_EQ(play["level"], "Level1");
    EXPECT_EQ(play["car"], 2);
    EXPECT_EQ(play["played"]["finish_time"], rec.report["results"]["finish_time"]);
    EXPECT_EQ(play["recorded"]["steps"], play["played"]["steps"]);
    EXPECT_TRUE(play["finish_time_matches"]);
    EXPECT_TRUE(play["pose_matches"]);
    EXPECT_EQ(play["pose_gap_m"], 0.0);
    EXPECT_TRUE(play["matches"]);
}

TEST_F(ReplayRuns, ReplayRepeatsTheDriversActionsWhereTheyHappened) {
    // A put-back, a pause by the pause key and one by the button: each changes the run, and the
    // re-simulation must do each at the same moment.
    const std::string actions =
        "8 click RepositionButton\n"
        "12 key escape down\n12.1 key escape up\n14 key escape down\n14.1 key escape up\n"
        "17 click PauseButton\n19 click ResumeButton\n";
    auto rec = runGame(dataArg() + kComputer + " --seconds 80", actions);
    ASSERT_EQ(rec.status, 0) << rec.stderrText;
    ASSERT_EQ(rec.report["results"]["result"], "complete");
    const zel::replay::Replay run = read(replayFile("Level1"));
    ASSERT_EQ(run.events.size(), 5u);
    EXPECT_EQ(run.events[0].kind, zel::replay::EventKind::Button);
    EXPECT_EQ(run.events[0].target, "Level/Canvas/GamePlay/RepositionButton");
    EXPECT_EQ(run.events[1].kind, zel::replay::EventKind::PauseKey);
    EXPECT_TRUE(replayOf(replayFile("Level1"))["matches"]);

    // Without its put-back the same inputs make another run.
    zel::replay::Replay cut = run;
    cut.events.erase(cut.events.begin());
    const auto cutFile = data.path / "cut.zrp";
    ASSERT_TRUE(zel::replaceFileAtomically(cutFile, zel::replay::encode(cut)));
    auto drifted = runGame(dataArg("cut") + " --replay " + quoted(cutFile.string()) + " --seconds 60");
    ASSERT_EQ(drifted.status, 0) << drifted.stderrText;
    EXPECT_FALSE(drifted.report["replay"]["pose_matches"].get<bool>() && drifted.report["replay"]["finish_time_matches"].get<bool>());
}

TEST_F(ReplayRuns, ReplayOfAKeyboardRunMatches) {
    keyboardDriver();
    auto rec = runGame(dataArg() + " --scene Level2 --car 2 --seconds 60");
    ASSERT_EQ(rec.status, 0) << rec.stderrText;
    ASSERT_EQ(rec.report["results"]["result"], "complete");
    const auto play = replayOf(replayFile("Level2"));
    EXPECT_TRUE(play["matches"]) << play.dump();
}

TEST_F(ReplayRuns, AReplayThatCannotBeUsedIsAOneLineErrorWithStatus2) {
    auto rec = runGame(dataArg() + kComputer);
    ASSERT_EQ(rec.status, 0) << rec.stderrText;
    const std::vector<uint8_t> good = bytes(replayFile("Level1"));
    ASSERT_GT(good.size(), 100u);
    zel::replay::Replay otherLevel = read(replayFile("Level1"));
    otherLevel.level = "Level99";
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* says;
    };
    std::vector<Case> cases = {
        {"damaged", good, "damaged"},
        {"truncated", std::vector<uint8_t>(good.begin(), good.begin() + 200), "truncated"},
        {"foreign", {'{', '"', 'o', 'b', 'j', 'e', 'c', 't', 's', '"', ':', '[', ']', '}'}, "not a replay file"},
        {"future", good, "newer version"},
        {"unknown level", zel::replay::encode(otherLevel), "Level99"},
    };
    cases[0].bytes[good.size() / 2] ^= 0x40;
    cases[3].bytes[4] = 9;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = data.path / (std::string(c.name) + ".zrp");
        ASSERT_TRUE(zel::replaceFileAtomically(file, c.bytes));
        auto run = runGame(dataArg("bad") + " --replay " + quoted(file.string()));
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.stderrText.find(c.says), std::string::npos) << run.stderrText;
        EXPECT_EQ(run.stderrText.find("zelvaro: replay "), 0u) << run.stderrText;
        EXPECT_EQ(std::count(run.stderrText.begin(), run.stderrText.end(), '\n'), 1) << run.stderrText;
    }
    for (const std::string& path : {std::string("/nonexistent/run.zrp"), data.path.string()}) {
        auto run = runGame(dataArg("bad") + " --replay " + quoted(path));
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.stderrText.find("zelvaro: cannot read the replay "), 0u) << run.stderrText;
    }
    auto clash = runGame("--replay " + quoted(replayFile("Level1").string()) + " --scene Level2");
    EXPECT_EQ(clash.status, 2);
    EXPECT_NE(clash.stderrText.find("leave out --scene"), std::string::npos) << clash.stderrText;
}

TEST_F(ReplayRuns, ARecordedLevel11RunStaysWithin64KBFor150Seconds) {
    auto rec = runGame(dataArg() + " --scene Level11 --car 9 --autodrive --seconds 320");
    ASSERT_EQ(rec.status, 0) << rec.stderrText;
    ASSERT_EQ(rec.report["results"]["result"], "complete");
    const double seconds = rec.report["results"]["finish_time"];
    const double size = static_cast<double>(std::filesystem::file_size(replayFile("Level11")));
    EXPECT_LT(size / seconds * 150.0, 64.0 * 1024.0) << size << " bytes for " << seconds << " s";
}

}  // namespace
