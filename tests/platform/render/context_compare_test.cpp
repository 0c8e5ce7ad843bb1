// The same frame on a desktop OpenGL 3.3 context and on an OpenGL ES 3.0 context: every scene of
// the table at quality 0 must look the same, up to rounding in the drivers' arithmetic.
#include "gl_fixture.h"

#include "platform/core/assets.h"
#include "platform/scene/scene_manager.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace zel {
namespace {

namespace fs = std::filesystem;

struct Shot {
    test::Frame frame;
    bool ok = false;
    std::string why;
};

Shot drawScene(const std::string& scene, GlContextKind kind, int width, int height) {
    Shot out;
    WindowPresentation pres;
    WindowSettings s;
    s.width = width;
    s.height = height;
    s.vsync = false;
    s.context = kind;
    if (!pres.open(s, out.why)) return out;
    {
        World w;
        World::Scope scope(w);
        auto& scenes = w.service<SceneManager>();
        scenes.loadBuildTable();
        scenes.loadNow(scene);
        runHeadlessFrames(w, 30);
        pres.render(w);
        out.ok = pres.readFrame(out.frame.rgba, out.frame.width, out.frame.height);
        if (out.ok && pres.window().contextKind() != kind) {
            out.ok = false;
            out.why = "asked for one kind of context, got the other";
        }
    }
    pres.close();
    return out;
}

struct Difference {
    double meanAbs = 0;       // per channel, 0..255
    double share = 0;         // of pixels with a channel off by more than 24
    int largest = 0;
};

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

    std::ifstream in(fs::path(ZEL_SOURCE_ASSETS) / "scenes" / "build.json");
    const nlohmann::json table = nlohmann::json::parse(in);
    const char* keep = std::getenv("ZEL_KEEP_SHOTS");
    for (const auto& entry : table.at("scenes")) {
        const std::string name = entry.get<std::string>();
        SCOPED_TRACE(name);
        const Shot desktop = drawScene(name, GlContextKind::Desktop, 320, 180);
        const Shot es = drawScene(name, GlContextKind::Es, 320, 180);
        if (!desktop.ok || !es.ok) GTEST_SKIP() << "need both kinds of context: " << desktop.why << es.why;
        ASSERT_EQ(desktop.frame.width, es.frame.width);
        ASSERT_EQ(desktop.frame.height, es.frame.height);
        const Difference d = compare(desktop.frame, es.frame);
        // Measured on Mesa: identical pictures. The allowance covers drivers that round
        // differently at edges and in fog and shadow filtering.
        EXPECT_LT(d.meanAbs, 1.0) << name;
        EXPECT_LT(d.share, 0.01) << name;
        std::printf("%-10s mean %.4f, off %.4f %%, largest %d\n", name.c_str(), d.meanAbs, d.share * 100, d.largest);
        if (keep) {
            std::string why;
            writePng((fs::path(keep) / (name + "-desktop.png")).string(), desktop.frame.rgba, 320, 180, why);
            writePng((fs::path(keep) / (name + "-es.png")).string(), es.frame.rgba, 320, 180, why);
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
