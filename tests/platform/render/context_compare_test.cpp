// The same frame on a desktop OpenGL 3.3 context and on an OpenGL ES 3.0 context: every scene of
// the table at quality 0 must look the same, up to rounding in the drivers' arithmetic.
#include "gl_fixture.h"

#include "platform/core/assets.h"
#include "platform/scene/scene_manager.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <unistd.h>

namespace zel {
namespace {

namespace fs = std::filesystem;

// A window of each kind, open side by side: each scene is simulated once and drawn by both.
struct Pair {
    WindowPresentation desktop, es;
    // Set when either open fails; the test prints it as the reason for skipping.
    std::string why;
    bool open(int width, int height) {
        WindowSettings s;
        s.width = width;
        s.height = height;
        s.vsync = false;
        s.context = GlContextKind::Desktop;
        if (!desktop.open(s, why)) return false;
        s.context = GlContextKind::Es;
        if (!es.open(s, why)) return false;
        // Opening can succeed with the other kind of context, and comparing two contexts of one
        // kind would prove nothing.
        if (desktop.window().contextKind() != GlContextKind::Desktop || es.window().contextKind() != GlContextKind::Es) {
            why = "asked for one kind of context, got the other";
            return false;
        }
        return true;
    }
    // Closes in reverse order of opening, and also runs when open gave up halfway or the test
    // returned early.
    ~Pair() {
        es.close();
        desktop.close();
    }
};

bool drawOn(WindowPresentation& p, World& w, test::Frame& f) {
    p.render(w);
    return p.readFrame(f.rgba, f.width, f.height);
}

struct Difference {
    double meanAbs = 0;       // per channel, 0..255
    double share = 0;         // of pixels with a channel off by more than 24
    int largest = 0;
};

// Both frames must have the same size and at least one pixel, since b is indexed by the pixel
// count of a; the test asserts equal sizes first. Alpha is left out. If 100 pixels of a 320 x 180
// frame differ by 30 in one channel, the sum is 3000, meanAbs is 3000 / 172800 = 0.017 and share
// is 100 / 57600 = 0.0017.
Difference compare(const test::Frame& a, const test::Frame& b) {
    Difference d;
    long long sum = 0;
    int off = 0;
    const size_t n = static_cast<size_t>(a.width) * a.height;
    for (size_t i = 0; i < n; ++i) {
        int worst = 0;
        for (int c = 0; c < 3; ++c) {
            const int diff = std::abs(int(a.rgba[i * 4 + c]) - int(b.rgba[i * 4 + c]));
            sum += diff;
            worst = std::max(worst, diff);
        }
        d.largest = std::max(d.largest, worst);
        off += worst > 24 ? 1 : 0;
    }
    d.meanAbs = static_cast<double>(sum) / (3.0 * static_cast<double>(n));
    d.share = static_cast<double>(off) / static_cast<double>(n);
    return d;
}

TEST(GlContexts, EverySceneAtQualityZeroLooksTheSameOnDesktopAndEs) {
    [[maybe_unused]] test::DriverLeakPause pause;
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    const int savedQuality = QualitySettings::GetQualityLevel();
    QualitySettings::SetQualityLevel(0);
    const fs::path dir = fs::temp_directory_path() / ("zelvaro-contexts-" + std::to_string(::getpid()));
    fs::create_directories(dir / "data");
    const fs::path savedData = persistentDataPath();
    setAssetsDir(ZEL_SOURCE_ASSETS);
    setPersistentDataPath(dir / "data");

    std::vector<std::string> table;
    {
        World w;
        auto& scenes = w.service<SceneManager>();
        scenes.loadBuildTable();  // as the game reads it: some entries come from the levels table
        table = scenes.table();
    }
    const char* keep = std::getenv("ZEL_KEEP_SHOTS");
    Pair pair;
    if (!pair.open(320, 180)) GTEST_SKIP() << "need both kinds of context: " << pair.why;
    for (const std::string& name : table) {
        SCOPED_TRACE(name);
        test::Frame desktop, es;
        {
            World w;
            World::Scope scope(w);
            auto& scenes = w.service<SceneManager>();
            scenes.loadBuildTable();
            scenes.loadNow(name);
            runHeadlessFrames(w, 10);
            ASSERT_TRUE(drawOn(pair.desktop, w, desktop));
            ASSERT_TRUE(drawOn(pair.es, w, es));
        }
        std::set<uint32_t> colours;
        for (size_t i = 0; i + 3 < desktop.rgba.size() && colours.size() < 3; i += 4)
            colours.insert(desktop.rgba[i] << 16 | desktop.rgba[i + 1] << 8 | desktop.rgba[i + 2]);
        EXPECT_GE(colours.size(), 3u) << name << ": a blank frame proves nothing";
        ASSERT_EQ(desktop.width, es.width);
        ASSERT_EQ(desktop.height, es.height);
        const Difference d = compare(desktop, es);
        // Measured on Mesa: identical pictures. The allowance covers drivers that round
        // differently at edges and in fog and shadow filtering.
        EXPECT_LT(d.meanAbs, 1.0) << name;
        EXPECT_LT(d.share, 0.01) << name;
        std::printf("%-10s mean %.4f, off %.4f %%, largest %d\n", name.c_str(), d.meanAbs, d.share * 100, d.largest);
        if (keep) {
            std::string why;
            writePng((fs::path(keep) / (name + "-desktop.png")).string(), desktop.rgba, desktop.width, desktop.height, why);
            writePng((fs::path(keep) / (name + "-es.png")).string(), es.rgba, es.width, es.height, why);
        }
    }
    setPersistentDataPath(savedData);
    QualitySettings::SetQualityLevel(savedQuality);
    Screen::setSize(1280, 720);
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace zel
