// Textures through the game binary in a window (offscreen): a picture past the size cap, and
// the pictures past the textures' budget, are refused with a warning and drawn plain, and the
// game stays far from the memory one such picture used to take (2 GB for 12,000 x 12,000).
#include "e2e/run_game.h"
#include "platform/render/image_file.h"
#include "platform/store/temp_dir.h"
#include "support/zero_png.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

#ifdef ZEL_TEST_UNDER_ASAN
constexpr long kPeakMegabytes = 1500;
#else
constexpr long kPeakMegabytes = 1000;
#endif

struct Played {
    int status = -1;
    long peakMegabytes = 0;
    std::string log;
};

// One second of a scene of textured boards, `textures[i]` on board i.
Played playBoards(const zel::test::TempDir& dir, const std::vector<std::string>& textures) {
    fs::create_directories(dir / "assets" / "scenes");
    for (const auto& entry : fs::directory_iterator(ZEL_SOURCE_ASSETS)) {
        const std::string name = entry.path().filename().string();
        if (name != "scenes" && name != "textures") fs::create_directory_symlink(entry.path(), dir / "assets" / name);
    }
    std::ofstream(dir / "assets/scenes/build.json") << R"({"scenes": ["Boards"]})";
    std::string objects = R"({"name": "Camera", "transform": {"position": [0, 0, -8]}, "components": [{"type": "Camera"}]})";
    for (size_t i = 0; i < textures.size(); ++i)
        objects += R"(, {"name": "Board)" + std::to_string(i) + R"(", "transform": {"position": [)" + std::to_string(i * 1.5) +
                   R"(, 0, 0]}, "components": [{"type": "MeshFilter", "fields": {"mesh": "cube"}}, {"type": "MeshRenderer", "fields": {"material": {"texture": ")" +
                   textures[i] + R"("}}}]})";
    std::ofstream(dir / "assets/scenes/Boards.json") << "{\"objects\": [" << objects << "]}";

    const std::string out = (dir / "out.txt").string();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
        // The software GL driver's threads leak at exit: no leak check for the game (the other
        // sanitizer options as the run was given them).
        const char* asan = std::getenv("ASAN_OPTIONS");
        ::setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "detect_leaks=0").c_str(), 1);
        const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        ::alarm(120);  // a run that hangs ends here
        const std::string assets = (dir / "assets").string(), data = (dir / "data").string();
        ::execl(ZEL_BINARY, ZEL_BINARY, "--assets", assets.c_str(), "--data-dir", data.c_str(), "--width", "320", "--height",
                "180", "--seconds", "1", "--log-level", "warning", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    Played p;
    int raw = 0;
    struct rusage use {};
    ::wait4(pid, &raw, 0, &use);
    p.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    p.peakMegabytes = use.ru_maxrss / 1024;
    std::ifstream in(out);
    p.log.assign((std::istreambuf_iterator<char>(in)), {});
    return p;
}

TEST(TextureLimits, PicturesPastTheCapOrTheBudgetAreDrawnPlainAndTakeNoMemory) {
    const struct {
        const char* name;
        std::vector<std::pair<std::string, uint32_t>> pictures;  // file, side
        std::string warning;
    } cases[] = {
        {"one picture of 12,000 x 12,000", {{"huge.png", 12000}}, "texture 'huge.png' refused: "},
        {"four of 4096 x 4096, one past the budget", {{"a.png", 4096}, {"b.png", 4096}, {"c.png", 4096}, {"d.png", 4096}},
         "texture 'd.png' refused: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zel::test::TempDir dir;
        fs::create_directories(dir / "assets" / "textures");
        std::vector<std::string> names;
        for (const auto& [file, side] : c.pictures) {
            zel::test::writeZeroPng((dir / "assets" / "textures" / file).string(), side, side);
            names.push_back(file);
        }
        const Played p = playBoards(dir, names);
        if (p.log.find("no window") != std::string::npos) GTEST_SKIP() << p.log;
        EXPECT_EQ(p.status, 0) << p.log;
        EXPECT_NE(p.log.find(c.warning), std::string::npos) << p.log;
        EXPECT_EQ(p.log.find("refused"), p.log.rfind("refused")) << "only that one: " << p.log;
        // The pictures that fit and the game itself, but never one decoded past the cap (2 GB and
        // more). AddressSanitizer's shadow and quarantine add half again to what the game holds.
        EXPECT_LT(p.peakMegabytes, kPeakMegabytes) << p.log;
    }
}

}  // namespace
