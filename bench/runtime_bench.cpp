// Runtime hot paths: per-frame dispatch, routine resumption, scene loading.
#include "platform/core/assets.h"
#include "platform/core/world.h"
#include "platform/log/log.h"
#include "platform/reflect/registry.h"
#include "platform/scene/scene_manager.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace zel;

namespace {

// A component with next to no work of its own, so the timings show the runtime around it. One
// benchmark drives it through update(), one through the spin() routine, and one has the scene
// manager create it from a JSON file laid out by writeScene. That file names it by its registered
// type name, so the string in ZEL_COMPONENT and the one in writeScene must stay the same.
class Spinner : public Component {
public:
    float angle = 0;
    float speed = 1;
    void update() override { angle += speed; }
    // Never finishes, so all n routines are still waiting in every iteration and the load stays
    // constant.
    Routine spin() {
        for (;;) {
            angle += speed;
            co_await wait::nextFrame();
        }
    }
};
ZEL_COMPONENT(Spinner, "BenchSpinner") {
    t.field("angle", &Spinner::angle);
    t.field("speed", &Spinner::speed);
}

void BM_UpdateDispatch(benchmark::State& state) {
    World world;
    const int n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i) world.createObject("o").AddComponent<Spinner>();
    // The starts run ahead of the loop, so only update calls are timed.
    world.runStarts();
    for (auto _ : state) world.runUpdate();
    state.SetItemsProcessed(state.iterations() * n);  // items/s -> ns per call
}
BENCHMARK(BM_UpdateDispatch)->Arg(10000);

void BM_RoutineResume(benchmark::State& state) {
    World world;
    const int n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i) {
        auto& s = world.createObject("r").AddComponent<Spinner>();
        s.StartRoutine(s.spin());
    }
    for (auto _ : state) {
        // Only the scheduler runs here, not a whole frame, so the frame counter is moved by hand
        // for routines that wait for the next frame.
        ++world.time().frameCount;
        world.scheduler().resumeRoutines();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_RoutineResume)->Arg(10000);

// A scene file of n objects, each with a transform, a tag and a component with fields.
std::filesystem::path writeScene(int n) {
    auto root = std::filesystem::temp_directory_path() / ("zelvaro-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "scenes");
    // This stream is a temporary and closes at the end of the statement; `out` closes on return.
    // Both files are therefore complete before the loader opens them.
    std::ofstream(root / "scenes" / "build.json") << R"({"scenes": ["Big"]})";
    std::ofstream out(root / "scenes" / "Big.json");
    out << "{\"objects\": [";
    for (int i = 0; i < n; ++i) {
        // The comma goes before every object but the first, which keeps the array valid JSON.
        // Rotations wrap: object 725 is turned by 5 degrees.
        out << (i ? "," : "") << "{\"id\": " << i << ", \"name\": \"Prop" << i
            << "\", \"tag\": \"Prop\", \"transform\": {\"position\": [" << i << ", 0, 1], \"rotation\": [0, " << i % 360
            << ", 0]}, \"components\": [{\"type\": \"BenchSpinner\", \"fields\": {\"speed\": 2.5}}]}";
    }
    out << "]}";
    return root;
}

void BM_SceneLoad5000(benchmark::State& state) {
    log::setPrint(false);
    auto root = writeScene(5000);
    setAssetsDir(root);
    World world;
    auto& scenes = world.service<SceneManager>();
    scenes.loadBuildTable();
    for (auto _ : state) {
        scenes.loadNow("Big");  // also frees the previous copy
        benchmark::DoNotOptimize(world.objectCount());
    }
    std::filesystem::remove_all(root);
    log::setPrint(true);
}
BENCHMARK(BM_SceneLoad5000)->Unit(benchmark::kMillisecond);

}  // namespace
