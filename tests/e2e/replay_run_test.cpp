// Recorded runs through the game binary: best times kept and beaten across runs, the level's
// best run kept as its replay file, --replay re-simulating a run to the bit (put-backs, pauses
// and the pause key included), and replay files that cannot be used refused in one line.
#include "e2e/run_game.h"
#include "platform/store/atomic_file.h"
#include "platform/store/temp_dir.h"
#include "replay/replay_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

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
    // A first run put back once on the way (about 40 s).
    auto first = runGame(dataArg() + kComputer + " --seconds 70", "8 click RepositionButton\n");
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

    // Slower: put back twice on the way. The best and the kept run stay.
    auto slower = runGame(dataArg() + kComputer + " --seconds 70", "8 click RepositionButton\n14 click RepositionButton\n");
    ASSERT_EQ(slower.status, 0) << slower.stderrText;
    const auto& r2 = slower.report["results"];
    ASSERT_EQ(r2["result"], "complete");
    EXPECT_GT(r2["finish_time"].get<double>(), t1);
    EXPECT_EQ(r2["repositions"], 2);
    EXPECT_FALSE(r2["new_best"]);
    EXPECT_EQ(r2["best_before"], t1);
    EXPECT_EQ(r2["best_time"], t1);
    EXPECT_TRUE(r2["replay_file"].is_null());
    EXPECT_EQ(bytes(replayFile("Level1")), kept);

    // Faster: a clean run. A new best, and its run is kept.
    auto faster = runGame(dataArg() + kComputer);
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

TEST_F(ReplayRuns, ARunPlayedAfterAnotherLevelIsResimulatedToTheBit) {
    // From the menu into Level1, then from its end on to Level2: Level2 loads some 90 seconds into
    // the game, after Level1's steps and frames, and its re-simulation starts afresh on those clocks.
    const std::string twoLevels =
        "0.5 click AgreeButton\n17 click Play\n18.5 click Level1\n19 click Next\n25.5 click Start\n"
        "80 click NextButton\n88 click Level2\n89 click Next\n95 click Start\n";
    auto rec = runGame(dataArg() + " --autodrive --seconds 170", twoLevels);
    ASSERT_EQ(rec.status, 0) << rec.stderrText;
    ASSERT_EQ(rec.report["scene"], "Level2");
    ASSERT_EQ(rec.report["results"]["result"], "complete");
    const zel::replay::Replay run = read(replayFile("Level2"));
    EXPECT_GT(run.clock.time, 60.0);
    EXPECT_GT(run.clock.frameCount, 5000);
    const auto play = replayOf(replayFile("Level2"));
    EXPECT_TRUE(play["matches"]) << play.dump();

    // On a fresh clock (as a file without one plays) the same run drifts.
    zel::replay::Replay fresh = run;
    fresh.clock = {};
    const auto freshFile = data.path / "fresh.zrp";
    ASSERT_TRUE(zel::replaceFileAtomically(freshFile, zel::replay::encode(fresh)));
    auto drifted = runGame(dataArg("fresh") + " --replay " + quoted(freshFile.string()));
    ASSERT_EQ(drifted.status, 0) << drifted.stderrText;
    EXPECT_FALSE(drifted.report["replay"]["matches"]) << drifted.report["replay"].dump();
}

TEST_F(ReplayRuns, APlaybackKeepsNothingOfTheRunItPlays) {
    auto rec = runGame(dataArg() + kComputer);
    ASSERT_EQ(rec.status, 0) << rec.stderrText;
    // Without --data-dir the playback has a folder of its own: the player's (here the one
    // $XDG_DATA_HOME names) gets no coins, no completion and no best time from it.
    zel::test::TempDir home;
    const char* was = std::getenv("XDG_DATA_HOME");
    const std::string saved = was ? was : "";
    ::setenv("XDG_DATA_HOME", home.path.c_str(), 1);
    auto play = runGame("--replay " + quoted(replayFile("Level1").string()));
    if (was) ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else ::unsetenv("XDG_DATA_HOME");
    ASSERT_EQ(play.status, 0) << play.stderrText;
    EXPECT_TRUE(play.report["replay"]["matches"]);
    EXPECT_FALSE(std::filesystem::exists(home.path / "zelvaro")) << "the player's folder was written";
    // The level's end shows the played run, and keeps no best time even where the level is played.
    const auto& res = play.report["results"];
    EXPECT_EQ(res["result"], "complete");
    EXPECT_EQ(res["finish_time"], rec.report["results"]["finish_time"]);
    EXPECT_FALSE(res["new_best"]);
    EXPECT_TRUE(res["replay_file"].is_null());
    EXPECT_FALSE(play.report["prefs"].contains("BestTime_Level1_Car2"));
}

TEST_F(ReplayRuns, ReplayOfAKeyboardRunMatches) {
    keyboardDriver();
    auto rec = runGame(dataArg() + " --scene Level2 --car 2 --seconds 100");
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

TEST_F(ReplayRuns, TheGhostRacesTheStoredRunAndABadFileIsIgnoredWithOneWarning) {
    auto best = runGame(dataArg() + kComputer);
    ASSERT_EQ(best.status, 0) << best.stderrText;
    const zel::replay::Replay run = read(replayFile("Level1"));
    // Car 0 is slower than car 2: 12 s in, the ghost of car 2 is ahead.
    auto race = runGame(dataArg() + " --scene Level1 --car 0 --autodrive --seconds 12");
    ASSERT_EQ(race.status, 0) << race.stderrText;
    const auto& g = race.report["ghost"];
    EXPECT_TRUE(g["loaded"]) << g.dump();
    EXPECT_EQ(g["file"], "Level1.zrp");
    EXPECT_EQ(g["car"], 2);
    EXPECT_EQ(g["frames"], run.poses.size());
    EXPECT_TRUE(g["shown"]);
    EXPECT_GT(g["ahead_m"].get<double>(), 5.0);
    EXPECT_GT(g["ahead_s"].get<double>(), 0.2);
    EXPECT_LT(g["clock"].get<double>(), 12.0);
    EXPECT_EQ(race.report["log"]["warning"], 0);

    const std::vector<std::pair<const char*, std::function<void(std::vector<uint8_t>&)>>> spoil = {
        {"damaged", [](std::vector<uint8_t>& b) { b[b.size() / 2] ^= 0x20; }},
        {"truncated", [](std::vector<uint8_t>& b) { b.resize(b.size() - 100); }},
        {"foreign", [](std::vector<uint8_t>& b) { b.assign({'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0}); }},
        {"future", [](std::vector<uint8_t>& b) { b[4] = 7; }},
    };
    const std::vector<uint8_t> good = bytes(replayFile("Level1"));
    for (const auto& [name, change] : spoil) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> b = good;
        change(b);
        ASSERT_TRUE(zel::replaceFileAtomically(replayFile("Level1"), b));
        auto ignored = runGame(dataArg() + " --scene Level1 --car 0 --seconds 3");
        ASSERT_EQ(ignored.status, 0) << ignored.stderrText;
        EXPECT_FALSE(ignored.report["ghost"]["loaded"]);
        EXPECT_EQ(ignored.report["log"]["warning"], 1) << ignored.stderrText;
        EXPECT_NE(ignored.stderrText.find("the ghost car of Level1 is not shown"), std::string::npos) << ignored.stderrText;
    }
    // A completed run takes the place of the file it could not read, which is kept aside.
    auto again = runGame(dataArg() + kComputer);
    ASSERT_EQ(again.status, 0) << again.stderrText;
    EXPECT_EQ(again.report["results"]["replay_file"], "Level1.zrp");
    EXPECT_EQ(read(replayFile("Level1")).car, 2);
    int keptAside = 0;
    for (const auto& e : std::filesystem::directory_iterator(data.path / "replays")) {
        if (e.path().filename().string().rfind("Level1.zrp.damaged-", 0) == 0) {
            ++keptAside;
            EXPECT_EQ(bytes(e.path())[4], 7) << "the newer game's file, as it was";
        }
    }
    EXPECT_EQ(keptAside, 1);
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
