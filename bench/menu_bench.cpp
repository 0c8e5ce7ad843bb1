// The menu and the garage: loading each scene, a frame of each headless (CPU only), and a drawn
// frame at 1280 x 720 through the offscreen driver at quality 0 with the UI's draw calls.
#include "data/data_utility.h"
#include "platform/app/frame.h"
#include "platform/core/assets.h"
#include "platform/core/screen.h"
#include "platform/log/log.h"
#include "platform/render/render_components.h"
#include "platform/scene/scene_manager.h"
#include "platform/store/prefs.h"
#include "platform/window/window_presentation.h"
#include "bench_window.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

using namespace zel;

// The source assets and a throwaway data folder, before anything reads them.
const bool kPrepared = [] {
    setAssetsDir(ZEL_SOURCE_ASSETS);
    const auto dir = std::filesystem::temp_directory_path() / ("zelvaro-menu-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    setPersistentDataPath(dir);
    log::setPrint(false);
    return true;
}();

// A world with the progress store, as the start scene leaves it, and `scene` loaded.
struct SceneWorld {
    World world;
    World::Scope scope{world};
    explicit SceneWorld(const std::string& scene) {
        world.createObject("data_utility").AddComponent<data_utility>();
        auto& sm = world.service<SceneManager>();
        sm.loadBuildTable();
        sm.loadNow(scene);
        runHeadlessFrames(world, 90);  // past the opening animations and delayed calls
    }
};

void BM_SceneLoad(benchmark::State& state, const char* scene) {
    Screen::setSize(1280, 720);
    SceneWorld w("Start");
    auto& sm = w.world.service<SceneManager>();
    for (auto _ : state) {
        sm.loadNow(scene);
        state.PauseTiming();
        w.world.endFrame();  // the replaced scene's objects are freed at the end of a frame
        state.ResumeTiming();
    }
    state.counters["objects"] = static_cast<double>(w.world.objectCount());
}
BENCHMARK_CAPTURE(BM_SceneLoad, Menu, "Menu")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SceneLoad, Store, "Store")->Unit(benchmark::kMillisecond);

void BM_HeadlessFrame(benchmark::State& state, const char* scene) {
    Screen::setSize(1280, 720);
    SceneWorld w(scene);
    for (auto _ : state) runHeadlessFrames(w.world, 1);
}
BENCHMARK_CAPTURE(BM_HeadlessFrame, Menu, "Menu")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_HeadlessFrame, Store, "Store")->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {
using namespace zel;

// range(0) 1: the 3D view switched off, so the figure is the UI's own.
void BM_DrawnFrame(benchmark::State& state, const char* scene) {
    WindowPresentation* p = zel::bench::offscreenWindow(state);
    if (!p) return;
    const zel::bench::QualityFor quality(0);
    SceneWorld w(scene);
    if (state.range(0) == 1) {
        if (GameObject* cam = w.world.find("MainCam")) cam->SetActive(false);
        state.SetLabel("UI only");
    }
    p->render(w.world);
    glFinish();
    for (auto _ : state) {
        p->render(w.world);
        glFinish();
    }
    state.counters["ui_draw_calls"] = p->uiDrawCalls();
    state.counters["3d_draw_calls"] = p->stats().drawCalls;
    state.counters["triangles"] = p->stats().triangles;
}
BENCHMARK_CAPTURE(BM_DrawnFrame, Menu, "Menu")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_DrawnFrame, Store, "Store")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

namespace {
// What a frame costs with nothing in it: the floor under the figures above.
void BM_DrawnEmptyFrame(benchmark::State& state) {
    zel::WindowPresentation* p = zel::bench::offscreenWindow(state);
    if (!p) return;
    zel::World w;
    zel::runHeadlessFrames(w, 1);
    for (auto _ : state) {
        p->render(w);
        glFinish();
    }
}
BENCHMARK(BM_DrawnEmptyFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace
