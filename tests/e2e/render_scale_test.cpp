// The render scale, end to end: the settings' slider stores it, and a windowed run draws its 3D
// picture at the window's size times the quality level's scale times the render scale.
#include "e2e/run_game.h"
#include "platform/store/temp_dir.h"

#include <gtest/gtest.h>


using zel::test::quoted;
using zel::test::runGame;

namespace {

// A windowed run's report (a failed run fails the test); null without a GL context.
nlohmann::json drawnRun(const std::filesystem::path& data, const std::string& args) {
    auto run = zel::test::runWindowed(data, "--scene Menu --width 640 --height 360 --seconds 0.3 " + args);
    EXPECT_EQ(run.status, 0) << args;
    return run.report.contains("drawing") ? run.report : nlohmann::json();
}

TEST(WindowRenderScale, TheSlidersScaleIsStoredAndChangesTheDrawnSize) {
    zel::test::TempDir root;
    const auto data = root / "data";
    auto untouched = drawnRun(data, "--quality 5");
    if (untouched.is_null()) GTEST_SKIP() << "no GL context on this machine";
    EXPECT_EQ(untouched["drawing"]["scene_size"], nlohmann::json({640, 360}));

    // A press at the middle of the slider (50 % .. 100 %) sets 75 %; the arrow keys step 5 %.
    const std::string slider = "Canvas/SettingsDialog/Dialog/Body/Content/RenderScale/RenderScaleSlider";
    auto set = runGame("--data-dir " + quoted(data.string()) + " --scene Menu --seconds 5",
                       "2 click Settings\n3 click " + slider + "\n");
    ASSERT_EQ(set.status, 0) << set.stderrText;
    EXPECT_FLOAT_EQ(set.report["prefs"]["RenderScale"].get<float>(), 0.75f);

    struct Case {
        const char* args;
        nlohmann::json size;
    };
    const Case cases[] = {
        {"--quality 5", {480, 270}},  // the level draws at full size: 75 % of it
        {"--quality 1", {360, 203}},  // the level's own 75 %, then 75 % of that
        {"--quality 0", {240, 135}},  // 50 %, then 75 %
    };
    for (const Case& c : cases) {
        auto r = drawnRun(data, c.args);
        ASSERT_FALSE(r.is_null()) << c.args;
        EXPECT_EQ(r["drawing"]["scene_size"], c.size) << c.args;
    }
}

}  // namespace
