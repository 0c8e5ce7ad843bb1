// The include arrows between the source folders run one way: the computer driver (autodrive/)
// above the level controller (gameplay/), the level controller above the track (track/) and the
// car (vehicle/), the track above the car; the engine runtime (platform/) below all of the game.
// A header included against an arrow ties the car back to what drives it, and brings back the
// cycle between the folders. And no source file grows past a thousand lines: split it by concern.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

fs::path sourceRoot() { return fs::path(ZEL_SOURCE_ASSETS).parent_path() / "src"; }

// Every `#include "x/..."` of the files under src/<folder>, as "file: include".
std::vector<std::string> includesInto(const std::string& folder, const std::vector<std::string>& forbidden) {
    static const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(sourceRoot() / folder)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path());
        std::string line;
        while (std::getline(in, line)) {
            std::smatch m;
            if (!std::regex_search(line, m, include)) continue;
            const std::string target = m[1];
            for (const std::string& f : forbidden) {
                if (target.rfind(f + "/", 0) == 0) {
                    found.push_back(fs::relative(entry.path(), sourceRoot()).string() + ": " + target);
                }
            }
        }
    }
    return found;
}

TEST(SourceLayout, IncludesRunOneWay) {
    const std::vector<std::string> game = {"flow",  "data",   "menus",    "garage", "gameplay", "vehicle",
                                           "track", "props",  "audio",    "services", "ui",     "autodrive"};
    struct Case {
        std::string folder;
        std::vector<std::string> mustNotInclude;
    };
    const Case cases[] = {
        {"vehicle", {"gameplay", "track", "autodrive"}},
        {"track", {"gameplay", "autodrive"}},
        {"gameplay", {"autodrive"}},
        {"platform", game},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(fs::is_directory(sourceRoot() / c.folder)) << c.folder;
        EXPECT_EQ(includesInto(c.folder, c.mustNotInclude), std::vector<std::string>{}) << "src/" << c.folder;
    }
}

TEST(SourceLayout, NoSourceFileIsOverAThousandLines) {
    std::vector<std::string> tooLong;
    for (const auto& entry : fs::recursive_directory_iterator(sourceRoot())) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path());
        size_t lines = 0;
        for (std::string line; std::getline(in, line);) ++lines;
        if (lines > 1000) tooLong.push_back(fs::relative(entry.path(), sourceRoot()).string() + ": " + std::to_string(lines));
    }
    EXPECT_EQ(tooLong, std::vector<std::string>{});
}

}  // namespace
