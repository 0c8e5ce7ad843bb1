// A level's cost against what it holds: a road with N props, each with its collider (posts, or
// balls with a rigid body each), loaded from its scene as a level loads, run for a second, and
// unloaded. The three phases are timed apart (counters load_ms, run_ms, unload_ms, and per prop
// us/prop); the figure to keep is linear growth in N, 1,000 to 40,000 props.
#include "platform/app/frame.h"
#include "platform/core/assets.h"
#include "platform/core/world.h"
#include "platform/scene/builder.h"
#include "track/TrackBuilder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using namespace zel;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// A straight road of `props` copies of `prop` in lines at `offsets` (metres right of the
// centre), `every` metres apart along each.
nlohmann::json roadWith(int props, const char* prop, const std::vector<double>& offsets, double every) {
    const int perLine = props / static_cast<int>(offsets.size());
    const double length = perLine * every + 60;
    nlohmann::json pieces = nlohmann::json::array();
    for (double left = length; left > 0; left -= 4000) pieces.push_back({{"type", "straight"}, {"length", std::min(left, 4000.0)}});
    const double until = 10 + (perLine - 1) * every;
    nlohmann::json lines = nlohmann::json::array();
    for (double side : offsets)
        lines.push_back({{"template", prop}, {"distance", 10}, {"every", every}, {"until", until}, {"offset", side}});
    nlohmann::json fields = {{"pieces", pieces}, {"props", lines}, {"ground", "none"}, {"rails", "none"}};
    return nlohmann::json::array({{{"name", "Track"}, {"components", nlohmann::json::array({{{"type", "TrackBuilder"}, {"fields", fields}}})}}});
}

void levelWith(benchmark::State& state, const char* prop, const std::vector<double>& offsets, double every) {
    setAssetsDir(ZEL_SOURCE_ASSETS);
    const int props = static_cast<int>(state.range(0));
    const nlohmann::json objects = roadWith(props, prop, offsets, every);
    double load = 0, run = 0, unload = 0;
    int placed = 0;
    for (auto _ : state) {
        World w;
        World::Scope scope(w);
        auto t = Clock::now();
        {
            SceneBuilder builder(w, "scenes/Posts.json");
            World::LoadingScope loading(w);
            for (GameObject* r : builder.build(objects)) w.awaken(*r);
        }
        load += msSince(t);
        placed = TrackBuilder::current(w)->propCount();
        t = Clock::now();
        runHeadlessFrames(w, 60);
        run += msSince(t);
        t = Clock::now();
        w.destroySceneObjects();
        w.endFrame();
        unload += msSince(t);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["props"] = placed;
    state.counters["load_ms"] = load / n;
    state.counters["run_ms"] = run / n;
    state.counters["unload_ms"] = unload / n;
    state.counters["us/prop"] = (load + run + unload) / n * 1000.0 / std::max(placed, 1);
}
// Posts beside the road, half a metre apart: a static collider each.
void BM_LevelWithProps(benchmark::State& state) { levelWith(state, "props/HitPost", {-6.4, 6.4}, 0.5); }
BENCHMARK(BM_LevelWithProps)->Arg(1000)->Arg(2500)->Arg(5000)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond)->Iterations(1);
// Balls on the road in four lanes, clear of each other: a rigid body each, settling.
void BM_LevelWithBalls(benchmark::State& state) { levelWith(state, "props/Ball", {-4.5, -1.5, 1.5, 4.5}, 1.5); }
BENCHMARK(BM_LevelWithBalls)->Arg(1000)->Arg(2500)->Arg(5000)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
