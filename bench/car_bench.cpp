// Headless driving on the test track: 300 s of game time with the throttle held, the car,
// its wheels and the whole frame loop included (the figure to keep under 2 s of wall time).
#include "platform/app/frame.h"
#include "platform/core/assets.h"
#include "platform/input/input.h"
#include "platform/scene/scene_manager.h"
#include "vehicle/TorqCarControllerV2.h"

#include <benchmark/benchmark.h>

namespace {

void BM_TestTrackDrive300s(benchmark::State& state) {
    zel::setAssetsDir(ZEL_SOURCE_ASSETS);
    for (auto _ : state) {
        zel::World w;
        w.service<zel::SceneManager>().loadBuildTable();
        w.service<zel::SceneManager>().loadNow("TestTrack");
        w.service<zel::InputSystem>().setKey("up", true);
        zel::runHeadlessFrames(w, 300 * 60);
        auto* car = w.findObjectOfType<zel::TorqCarControllerV2>();
        state.counters["distance_m"] = car ? car->transform().position().z : 0.f;
    }
}
BENCHMARK(BM_TestTrackDrive300s)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
