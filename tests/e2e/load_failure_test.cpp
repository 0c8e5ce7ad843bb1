// A scene that fails to load during play, through the game binary: headless, the run ends in
// one line naming the scene and the file, status 2; in a window the player gets a message with
// a way back to the menu, and takes it.
#include "e2e/run_game.h"
#include "platform/store/temp_dir.h"

#include <gtest/gtest.h>

#include <stb_image.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

using zel::test::quoted;
using zel::test::runGame;

namespace {

namespace fs = std::filesystem;

// The game's assets with some scene files replaced (nullopt: the file is missing).
void assetsWith(const fs::path& root, const std::map<std::string, std::optional<std::string>>& scenes) {
    fs::create_directories(root);
    for (const auto& entry : fs::directory_iterator(ZEL_SOURCE_ASSETS))
        if (entry.path().filename() != "scenes") fs::create_directory_symlink(entry.path(), root / entry.path().filename());
    fs::create_directories(root / "scenes");
    for (const auto& entry : fs::directory_iterator(fs::path(ZEL_SOURCE_ASSETS) / "scenes")) {
        const std::string name = entry.path().filename().string();
        auto it = scenes.find(name);
        if (it == scenes.end()) fs::create_symlink(entry.path(), root / "scenes" / name);
        else if (it->second) std::ofstream(root / "scenes" / name) << *it->second;
    }
}

// From the garage (started there) into Level1, the garage's level at first.
const char* kIntoLevel1 = "1 click Start\n";

// Level1 as shipped, with its road made of tight banked curves: past the triangles a track may
// have, found only when the road is built, after the garage is gone.
std::string level1WithTooMuchRoad() {
    nlohmann::json scene = nlohmann::json::parse(std::ifstream(fs::path(ZEL_SOURCE_ASSETS) / "scenes" / "Level1.json"));
    nlohmann::json curves = nlohmann::json::array();
    for (int i = 0; i < 39; ++i) curves.push_back({{"type", "curve"}, {"radius", 8}, {"angle", i % 2 ? -3600 : 3600}, {"bank", 45}});
    std::function<void(nlohmann::json&)> walk = [&](nlohmann::json& n) {
        if (n.is_object()) {
            if (n.value("type", "") == "TrackBuilder") n["fields"]["pieces"] = curves;
            for (auto& [k, v] : n.items()) walk(v);
        } else if (n.is_array()) {
            for (auto& v : n) walk(v);
        }
    };
    walk(scene);
    return scene.dump();
}

TEST(LoadFailure, HeadlessTheRunEndsInOneLineNamingTheSceneAndFile) {
    const struct {
        const char* name;
        std::optional<std::string> level1;
        std::vector<std::string> mentions;
    } cases[] = {
        {"a damaged level file", std::string("{\"objects\": [ {\"name\": "), {"Level1.json", "malformed JSON"}},
        {"a missing level file", std::nullopt, {"Level1.json", "No such file"}},
        {"a road past its bounds, found while it is built", level1WithTooMuchRoad(),
         {"Level1.json", "TrackBuilder: the road would take", "triangles"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zel::test::TempDir assets, data;
        assetsWith(assets.path, {{"Level1.json", c.level1}});
        auto run = runGame("--data-dir " + quoted(data.path.string()) + " --scene Store --seconds 12", kIntoLevel1, assets.path,
                           {1024, 120});
        EXPECT_EQ(run.status, 2) << run.stderrText.substr(0, 400);
        const std::string& err = run.stderrText;
        EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err.substr(0, 400);
        EXPECT_EQ(err.rfind("zelvaro: scene 'Level1' failed to load: ", 0), 0u) << err.substr(0, 400);
        for (const std::string& m : c.mentions) EXPECT_NE(err.find(m), std::string::npos) << "lacks " << m << ": " << err;
        EXPECT_TRUE(run.report.is_null()) << "a report was written";
    }
}

TEST(LoadFailure, InAWindowThePlayerGetsAMessageAndTheWayBackToTheMenu) {
    zel::test::TempDir dir;
    assetsWith(dir / "assets", {{"Level1.json", std::string("{\"objects\": [ {\"name\": ")}});
    const fs::path shot = dir / "panel.png";
    std::ofstream(dir / "run.scenario") << kIntoLevel1 << "8 screenshot " << shot.string() << "\n9 click LoadFailedBack\n";
    const std::string cmd = "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" SDL_VIDEODRIVER=offscreen " +
                            zel::test::limitedCommand(quoted(ZEL_BINARY), {0, 300}) + " --assets " + quoted((dir / "assets").string()) +
                            " --data-dir " + quoted((dir / "data").string()) + " --scene Store --width 640 --height 360 --script " +
                            quoted((dir / "run.scenario").string()) + " --seconds 11 --log-level warning --report " +
                            quoted((dir / "report.json").string()) + " > " + quoted((dir / "out.txt").string()) + " 2>&1";
    const int raw = std::system(cmd.c_str());
    std::ifstream out(dir / "out.txt");
    const std::string log((std::istreambuf_iterator<char>(out)), {});
    if (log.find("no window") != std::string::npos) GTEST_SKIP() << log;
    ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << log;
    EXPECT_NE(log.find("scene 'Level1' failed to load: "), std::string::npos) << log;  // the file goes to the log
    EXPECT_NE(log.find("Level1.json"), std::string::npos) << log;
    const nlohmann::json report = nlohmann::json::parse(std::ifstream(dir / "report.json"));
    EXPECT_EQ(report["scene"], "Menu") << "the way back leads to the menu";
    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load(shot.string().c_str(), &w, &h, &n, 4);
    ASSERT_TRUE(px) << "no screenshot of the panel";
    EXPECT_EQ(w, 640);
    stbi_image_free(px);
    if (const char* keep = std::getenv("ZEL_KEEP_SHOTS")) fs::copy_file(shot, fs::path(keep) / shot.filename(), fs::copy_options::overwrite_existing);
}

}  // namespace
