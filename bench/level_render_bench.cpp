// Drawing each level at 1280 x 720, quality 0, through the offscreen driver (llvmpipe here): the
// level is loaded, the computer driver takes car 0 ten seconds down the road, then frames are
// drawn from the chase camera (the figure to keep at 60 frames a second or better, within 100
// draw calls).
#include "garage/Store_Manager.h"
#include "gameplay/Game_Manager.h"
#include "platform/app/frame.h"
#include "platform/core/assets.h"
#include "platform/render/render_components.h"
#include "platform/scene/scene_manager.h"
#include "platform/window/window_presentation.h"
#include "bench_window.h"
#include "autodrive/TorqAICarController.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdlib>
#include <string>

namespace {

using namespace zel;

void BM_LevelFrame(benchmark::State& state) {
    WindowPresentation* p = zel::bench::offscreenWindow(state);
    if (!p) return;
    setAssetsDir(ZEL_SOURCE_ASSETS);
    const zel::bench::QualityFor quality(0);
    const std::string level = "Level" + std::to_string(state.range(0));
    World w;
    World::Scope scope(w);
    Store_Manager::current_vehicle_no = 0;
    w.service<SceneManager>().loadBuildTable();
    w.service<SceneManager>().loadNow(level);
    if (Game_Manager* gm = Game_Manager::instance.get(); gm && gm->current_car)
        gm->current_car->AddComponent<TorqAICarController>();
    runHeadlessFrames(w, 60 * 10);
    p->render(w);
    glFinish();
    for (auto _ : state) {
        runHeadlessFrames(w, 1);
        p->render(w);
        glFinish();
    }
    state.counters["draw_calls"] = p->renderer().stats().drawCalls;
    state.counters["triangles"] = p->renderer().stats().triangles;
    state.SetLabel(level);
}
BENCHMARK(BM_LevelFrame)->DenseRange(1, 11)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

}  // namespace
