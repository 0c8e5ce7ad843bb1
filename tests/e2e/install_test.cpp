// The game installed under a prefix, and the build tree's program, each started from another
// folder with no --assets: both find their files from where the program lies. The installed
// desktop entry, metadata, icons and man page are where a desktop looks for them.
#include "e2e/run_game.h"
#include "platform/store/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using zel::test::quoted;

namespace {

struct Started {
    int status = -1;
    nlohmann::json report;
};

// Runs `program` headless from the folder `cwd`, without --assets.
Started startFrom(const fs::path& cwd, const fs::path& program, const fs::path& data, const std::string& script, double seconds) {
    std::ofstream(cwd / "run.scenario") << script;
    const std::string cmd = "cd " + quoted(cwd.string()) + " && " + quoted(program.string()) + " --headless --log-level warning --data-dir " +
                            quoted(data.string()) + " --script run.scenario --seconds " + std::to_string(seconds) +
                            " --report report.json > out.txt 2>&1";
    Started s;
    const int raw = std::system(cmd.c_str());
    s.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    if (fs::exists(cwd / "report.json")) s.report = nlohmann::json::parse(std::ifstream(cwd / "report.json"));
    return s;
}

TEST(Install, AnInstalledGameMovedElsewhereReachesTheMenu) {
#ifdef ZEL_CROSS_BUILD
    GTEST_SKIP() << "the installed program is built for another machine";
#endif
    zel::test::TempDir root, elsewhere, data;
    const fs::path prefix = root / "prefix";
    const std::string install = quoted(ZEL_CMAKE) + " --install " + quoted(ZEL_BUILD_DIR) + " --prefix " + quoted(prefix.string()) +
                                " > " + quoted((root / "install.txt").string()) + " 2>&1";
    ASSERT_EQ(std::system(install.c_str()), 0) << std::ifstream(root / "install.txt").rdbuf();
    const std::string id = "com.tovrin.Zelvaro";
    std::vector<std::string> files = {"bin/zelvaro", "share/zelvaro/scenes/build.json", "share/zelvaro/scenes/Menu.json",
                                      "share/zelvaro/templates/cars/Car0.json", "share/zelvaro/textures/ui/sprites.json",
                                      "share/applications/" + id + ".desktop", "share/metainfo/" + id + ".metainfo.xml",
                                      "share/man/man6/zelvaro.6.gz", "share/icons/hicolor/scalable/apps/" + id + ".svg"};
    for (int n : {16, 24, 32, 48, 64, 128, 256, 512})
        files.push_back("share/icons/hicolor/" + std::to_string(n) + "x" + std::to_string(n) + "/apps/" + id + ".png");
    for (const std::string& file : files) EXPECT_TRUE(fs::is_regular_file(prefix / file)) << file;
    EXPECT_FALSE(fs::exists(prefix / "share/zelvaro/templates/ui/README.md"));

    // The desktop entry and the metadata pass the desktop's own checks (no network asked).
    const std::string validate = "desktop-file-validate " + quoted((prefix / ("share/applications/" + id + ".desktop")).string()) +
                                 " && appstreamcli validate --no-net " +
                                 quoted((prefix / ("share/metainfo/" + id + ".metainfo.xml")).string()) + " > " +
                                 quoted((root / "validate.txt").string()) + " 2>&1";
    EXPECT_EQ(std::system(validate.c_str()), 0) << std::ifstream(root / "validate.txt").rdbuf();

    // Nothing of the prefix is baked in: the same files under another name still play.
    const fs::path moved = root / "moved";
    fs::rename(prefix, moved);
    auto run = startFrom(elsewhere.path, moved / "bin" / "zelvaro", data.path, "0.5 click AgreeButton\n", 16);
    ASSERT_EQ(run.status, 0) << std::ifstream(elsewhere / "out.txt").rdbuf();
    EXPECT_EQ(run.report["scene"], "Menu");
    EXPECT_EQ(run.report["log"]["error"], 0);
}

TEST(Install, TheBuildTreesProgramFindsTheSourceAssets) {
#ifdef ZEL_CROSS_BUILD
    GTEST_SKIP() << "the program is built for another machine";
#endif
    zel::test::TempDir elsewhere, data;
    auto run = startFrom(elsewhere.path, ZEL_BINARY, data.path, "", 0.5);
    ASSERT_EQ(run.status, 0) << std::ifstream(elsewhere / "out.txt").rdbuf();
    EXPECT_EQ(run.report["scene"], "Start");
}

}  // namespace
