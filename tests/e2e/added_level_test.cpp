// The guide to adding a level (docs/levels.md), followed in a copy of the game's assets: a
// twelfth level, a short track described in its scene and one entry in the levels table, and
// nothing else. A player's run from a fresh data folder finds it in the level selection, the
// garage starts it, the computer driver takes it to the finish and it pays its reward.
#include "e2e/run_game.h"
#include "platform/store/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using zel::test::quoted;
using zel::test::runGame;

// Step 1 of the guide: the level's scene, the level template and a track description.
const char* kLevel12 = R"({"objects": [
  {"name": "Level", "template": "level/LevelBase",
   "overrides": [
     {"path": "StartPoint", "transform": {"position": [0, 0.05, 8]}},
     {"path": "StartCheckPoint", "transform": {"position": [0, 0.05, 8]}},
     {"path": "RepositionPoint", "transform": {"position": [0, 0.05, 20]}},
     {"path": "Sea", "active": false}
   ]},
  {"name": "data_utility", "components": [{"type": "data_utility"}]},
  {"name": "Track", "components": [{"type": "TrackBuilder", "fields": {
    "width": 14, "ground": "sea", "repositionSpacing": 100,
    "pieces": [
      {"type": "straight", "length": 60},
      {"type": "curve", "radius": 80, "angle": 40, "bank": 4},
      {"type": "straight", "length": 70}
    ]}}]}
]})";

// Step 2: its entry in the levels table, after the last level.
const char* kEntry = R"({"scene": "Level12", "reward": 777, "specs": "later", "tile": {"label": "12"}})";

TEST(AddedLevel, FollowingTheGuideGivesAPlayableTwelfthLevel) {
    zel::test::TempDir assets, data;
    fs::copy(ZEL_SOURCE_ASSETS, assets.path, fs::copy_options::recursive);
    std::ofstream(assets / "scenes" / "Level12.json") << kLevel12;
    nlohmann::json table = nlohmann::json::parse(std::ifstream(assets / "levels.json"));
    table["levels"].push_back(nlohmann::json::parse(kEntry));
    std::ofstream(assets / "levels.json") << table.dump(1);

    // Consent, Play, the list dragged to its end (twice), the new tile, Next, the garage's Start
    // (the level loads 3 s later).
    std::string script = "0.5 click AgreeButton\n17 click Play\n";
    for (double at : {18.0, 18.5}) {
        script += std::to_string(at) + " touch 0 1000 345 began\n";
        for (int i = 1; i <= 9; ++i) script += std::to_string(at + 0.02 * i) + " touch 0 " + std::to_string(1000 - 100 * i) + " 345 moved\n";
        script += std::to_string(at + 0.2) + " touch 0 100 345 ended\n";
    }
    script += "20 click Level12\n20.5 click Next\n27 click Start\n";
    auto run = runGame("--data-dir " + quoted(data.path.string()) + " --autodrive --seconds 75", script, assets.path);
    ASSERT_EQ(run.status, 0) << run.stderrText;
    const nlohmann::json& r = run.report;
    EXPECT_EQ(r["scene"], "Level12") << "picked in the level selection and started by the garage";
    EXPECT_EQ(r["build_index"], 14) << "after the eleven levels in the scene table";
    const std::vector<std::string> events(r["events"].begin(), r["events"].begin() + std::min<long>(5, r["events"].size()));
    EXPECT_EQ(events, (std::vector<std::string>{"scene_1_mainmenu", "scene_2_level", "scene_3_store", "Level12", "car_selected0"}));
    EXPECT_EQ(r["autodrive"]["result"], "complete") << r["autodrive"].dump();
    EXPECT_EQ(r["store"]["total_cash"], 777) << "the table's reward";
    EXPECT_EQ(r["prefs"]["LevelPlayed"], "Level12");
    EXPECT_EQ(r["prefs"]["LevelCompleteCount"], 1.0);
    EXPECT_EQ(r["log"]["error"], 0) << run.stderrText;
}

}  // namespace
