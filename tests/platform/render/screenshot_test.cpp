// One screenshot per scene of the scene table, checked for content; and the scenario action
// through the game binary.
#include "gl_fixture.h"

#include "platform/core/assets.h"
#include "platform/scene/scene_manager.h"

#include <stb_image.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <unistd.h>

namespace zel {
namespace {

namespace fs = std::filesystem;

// The scene table as the game reads it (some entries come from the levels table).
std::vector<std::string> sceneNames() {
    // The world lives only for this call. Returning the vector by value gives the caller its own
    // copy of the names, which outlives the manager they were read from.
    World w;
    auto& scenes = w.service<SceneManager>();
    scenes.loadBuildTable();
    return scenes.table();
}

// Pixels of one decoded image, four bytes each and row after row, so px holds w * h * 4 bytes once
// loadPng has succeeded. It stays empty until then.
struct Png {
    int w = 0, h = 0;
    std::vector<uint8_t> px;
    // Distinct colours, coarsely (4 bits a channel).
    size_t colours() const {
        std::set<int> seen;
        // Keeps the top four bits of red, green and blue and leaves out alpha: the pixel (255,
        // 128, 7) becomes 15, 8, 0 and is stored as 0xF80. Small shading differences therefore
        // fall together. Writing the bound as i + 3 < size, not as size - 3, keeps an empty buffer
        // from wrapping round the unsigned size.
        for (size_t i = 0; i + 3 < px.size(); i += 4) seen.insert((px[i] >> 4) << 8 | (px[i + 1] >> 4) << 4 | (px[i + 2] >> 4));
        return seen.size();
    }
};

bool loadPng(const fs::path& p, Png& out) {
    int n = 0;
    // The last argument asks for four channels whatever the file holds, so the size below uses 4
    // and not n, which receives the file's own channel count.
    unsigned char* data = stbi_load(p.string().c_str(), &out.w, &out.h, &n, 4);
    if (!data) return false;
    out.px.assign(data, data + static_cast<size_t>(out.w) * out.h * 4);
    stbi_image_free(data);
    return true;
}

fs::path tempDir(const std::string& what) {
    // The process id keeps test processes running side by side out of each other's files.
    fs::path d = fs::temp_directory_path() / ("zelvaro-shot-" + what + "-" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
}

class ScreenshotScene : public test::GlTest {
protected:
    void SetUp() override {
        test::GlTest::SetUp();
        // A skip in the base SetUp returns only from that function, so it has to be asked for
        // here. Leaving now keeps dir_ empty, which is how TearDown knows that nothing was
        // replaced.
        if (IsSkipped()) return;
        dir_ = tempDir("scenes");
        savedData_ = persistentDataPath();
        setAssetsDir(ZEL_SOURCE_ASSETS);
        setPersistentDataPath(dir_ / "data");
        fs::create_directories(dir_ / "data");
    }
    void TearDown() override {
        if (!dir_.empty()) {
            setPersistentDataPath(savedData_);
            // With an error code remove_all reports a failed cleanup instead of throwing out of
            // TearDown.
            std::error_code ec;
            fs::remove_all(dir_, ec);
        }
        test::GlTest::TearDown();
    }
    fs::path dir_, savedData_;
};

TEST_F(ScreenshotScene, EverySceneOfTheTableShowsContent) {
    const std::vector<std::string> names = sceneNames();
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        if (!fs::exists(fs::path(ZEL_SOURCE_ASSETS) / "scenes" / (name + ".json"))) continue;  // not written yet
        // Each scene gets a new world, so objects that survive scene loads cannot show up in the
        // next scene's picture.
        World w;
        auto& scenes = w.service<SceneManager>();
        scenes.loadBuildTable();
        scenes.loadNow(name);
        draw(w, 30);
        const fs::path file = dir_ / (name + ".png");
        std::string why;
        ASSERT_TRUE(pres_.screenshot(file.string(), why)) << why;
        Png png;
        ASSERT_TRUE(loadPng(file, png));
        EXPECT_EQ(png.w, kWidth);
        EXPECT_EQ(png.h, kHeight);
        // A frame holding nothing but one clear colour counts as 1.
        EXPECT_GE(png.colours(), 3u) << name << " looks blank";
        // ZEL_KEEP_SHOTS names an existing directory; the copy is made here because TearDown
        // deletes dir_.
        if (const char* keep = std::getenv("ZEL_KEEP_SHOTS"))
            fs::copy_file(file, fs::path(keep) / file.filename(), fs::copy_options::overwrite_existing);
    }
}

TEST(ScreenshotAction, TheGameWritesTheFrameAsThePlayerSeesIt) {
    const fs::path dir = tempDir("binary");
    const fs::path shot = dir / "start.png", script = dir / "shot.txt";
    // The temporary stream is closed at the end of this statement, so the script is complete on
    // disk before the game starts.
    std::ofstream(script) << "0.5 screenshot " << shot.string() << "\n";
    // Under the sanitizers the game's own leak check would also report the GL driver's.
    const std::string cmd = "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" SDL_VIDEODRIVER=offscreen '" + std::string(ZEL_BINARY) + "' --assets '" + ZEL_SOURCE_ASSETS +
                            "' --data-dir '" + (dir / "data").string() + "' --width 400 --height 240" +
                            (test::contextKindUnderTest() == GlContextKind::Es ? " --gles" : "") + " --script '" +
                            script.string() + "' --seconds 1 --log-level warning > '" + (dir / "out.txt").string() + "' 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream out(dir / "out.txt");
    const std::string log((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
    // The exit status is checked first, so a run without a window counts as a skip only if the
    // game also ended with 0. The directory goes before GTEST_SKIP, which returns from the test.
    if (log.find("no window") != std::string::npos) {
        fs::remove_all(dir);
        GTEST_SKIP() << log;
    }
    Png png;
    ASSERT_TRUE(loadPng(shot, png)) << log;
    EXPECT_EQ(png.w, 400);
    EXPECT_EQ(png.h, 240);
    EXPECT_GE(png.colours(), 3u);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace zel
