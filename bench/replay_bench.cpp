// Recording, replays and the ghost: what the recorder adds to a physics step of Level11 driven
// by the computer driver (target: at most 1 % of the step), reading the level's replay file of a
// whole run (target: at most 1 ms), and the draw calls and frame time the ghost car adds to a
// Level11 frame at 1280 x 720, quality 0 (target: one draw call: the car is one batch).
#include "autodrive/TorqAICarController.h"
#include "bench_window.h"
#include "data/best_times.h"
#include "gameplay/Game_Manager.h"
#include "platform/app/frame.h"
#include "platform/core/assets.h"
#include "platform/scene/scene_manager.h"
#include "platform/store/atomic_file.h"
#include "replay/GhostCar.h"
#include "replay/RunRecorder.h"
#include "vehicle/TorqCarControllerV2.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>

namespace {

using namespace zel;
using zel::bench::offscreenWindow;
using Clock = std::chrono::steady_clock;

struct DataFolder {
    std::filesystem::path path = std::filesystem::temp_directory_path() / ("zelvaro-replay-bench-" + std::to_string(::getpid()));
    DataFolder() { std::filesystem::create_directories(path); }
    ~DataFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

// Times every physics step of the world: from before the step's callbacks to after the physics
// world's own step (it is made after the physics service, so its step hook runs after that one's).
struct StepTimer : WorldService {
    explicit StepTimer(World&) {}
    Clock::time_point started;
    double seconds = 0;
    long steps = 0;
    void onBeforePhysicsStep() override { started = Clock::now(); }
    void onPhysicsStep() override {
        seconds += std::chrono::duration<double>(Clock::now() - started).count();
        ++steps;
    }
};

// A window's frame clock on a 60 Hz screen: whole microseconds, some 200 us of jitter.
struct ScreenClock {
    std::minstd_rand rng{17};
    int64_t next() { return 16667 + std::uniform_int_distribution<int64_t>(-350, 350)(rng); }
};

// Level11 with the computer driver, `seconds` into the run; its frames on 1/60 s, or on
// `ScreenClock` as in a window (the recorder keeps them).
struct DrivenLevel {
    DataFolder data;
    World w;
    ScreenClock screen;
    explicit DrivenLevel(double seconds, bool windowFrames = false) {
        setAssetsDir(ZEL_SOURCE_ASSETS);
        setPersistentDataPath(data.path);
        w.service<SceneManager>().loadBuildTable();
        w.service<SceneManager>().loadNow("Level11");
        w.service<StepTimer>();
        double realtime = 0;
        for (int f = 0; f < static_cast<int>(seconds * 60); ++f) {
            TorqAICarController::onTheLevelsCar();
            if (!windowFrames) {
                runHeadlessFrames(w, 1);
                continue;
            }
            const int64_t us = screen.next();
            w.time().frameMicros = us;
            realtime += static_cast<double>(us) / 1e6;
            runFrame(w, static_cast<double>(us) / 1e6, realtime);
        }
    }
};

// The recorder's own work for one physics step and the frames around it (their start, where a
// window's frame time is kept, and their end), while a car's inputs change at every step as a
// computer driver's do, beside the cost of the level's physics step.
void BM_RecordingShareOfAPhysicsStep(benchmark::State& state) {
    DrivenLevel level(30, true);
    const StepTimer& timer = level.w.service<StepTimer>();
    const double stepSeconds = timer.seconds / static_cast<double>(std::max(1L, timer.steps));
    RunRecorder& rec = level.w.service<RunRecorder>();
    TorqCarControllerV2* car = Game_Manager::instance ? Game_Manager::instance->carController() : nullptr;
    if (!car || !rec.recording()) {
        state.SkipWithError("Level11 is not being recorded");
        return;
    }
    World::Scope scope(level.w);
    float steer = 0.01f;
    long n = 0;
    const auto t0 = Clock::now();
    for (auto _ : state) {
        steer = -steer * 1.0001f;
        car->steerInput = steer;
        car->gasInput = 0.5f + steer;
        level.w.time().frameMicros = level.screen.next();
        rec.onFrameStart();
        rec.onBeforePhysicsStep();
        // Frames come 1.2 times as often as steps at 60 frames a second.
        rec.onLateFrame();
        if (++n % 5 == 0) {
            rec.onFrameStart();
            rec.onLateFrame();
        }
        if (!rec.recording()) {
            state.SkipWithError("the run outgrew the recording");
            return;
        }
    }
    const double perStep = std::chrono::duration<double>(Clock::now() - t0).count() / static_cast<double>(std::max(1L, n));
    state.counters["step_us"] = stepSeconds * 1e6;
    state.counters["recording_us"] = perStep * 1e6;
    state.counters["share_percent"] = 100.0 * perStep / stepSeconds;  // target: at most 1
}
// The recorder keeps 30 minutes of steps: stay well inside them.
BENCHMARK(BM_RecordingShareOfAPhysicsStep)->Iterations(40000)->Repetitions(5)->ReportAggregatesOnly(true);

// Reading a whole Level11 run's replay file from the data folder, its frames as a window's on a
// 60 Hz screen (about 48 KB).
void BM_ReplayLoad(benchmark::State& state) {
    DrivenLevel level(160, true);
    const std::filesystem::path file = best_times::replayPath("Level11");
    if (!std::filesystem::exists(file)) {
        state.SkipWithError("no replay kept");
        return;
    }
    for (auto _ : state) {
        std::string why;
        auto bytes = readWholeFile(file, &why, replay::kMaxReplayBytes);
        replay::Replay r;
        if (!bytes || !replay::decode(*bytes, r, why)) {
            state.SkipWithError(why.c_str());
            return;
        }
        benchmark::DoNotOptimize(r.poses.data());
    }
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(file));
}
BENCHMARK(BM_ReplayLoad)->Unit(benchmark::kMicrosecond);  // target: at most 1000 us

// A Level11 frame drawn with the stored best run's ghost beside the player, and the same frame
// with the ghost hidden, alternated.
void BM_GhostFrame(benchmark::State& state) {
    WindowPresentation* window = offscreenWindow(state);
    if (!window) return;
    bench::QualityFor quality(0);
    // The best run, kept in the data folder the next run of the level plays in.
    DrivenLevel best(160);
    World w;
    w.service<SceneManager>().loadBuildTable();
    w.service<SceneManager>().loadNow("Level11");
    runHeadlessFrames(w, 4 * 60);
    GameObject* ghost = w.find("GhostCar");
    if (!ghost) {
        state.SkipWithError("no ghost car");
        return;
    }
    double with = 0, without = 0;
    int callsWith = 0, callsWithout = 0;
    long frames = 0;
    for (auto _ : state) {
        // Which comes first swaps every frame: the first of two renders in a row pays more.
        for (bool shown : {frames % 2 == 0, frames % 2 != 0}) {
            ghost->SetActive(shown);
            const auto t0 = Clock::now();
            window->render(w);
            const double dt = std::chrono::duration<double>(Clock::now() - t0).count();
            (shown ? with : without) += dt;
            (shown ? callsWith : callsWithout) = window->stats().drawCalls;
        }
        ++frames;
    }
    ghost->SetActive(true);
    state.counters["ghost_draw_calls"] = callsWith - callsWithout;  // target: 1
    state.counters["frame_ms_with"] = 1e3 * with / static_cast<double>(std::max(1L, frames));
    state.counters["frame_ms_without"] = 1e3 * without / static_cast<double>(std::max(1L, frames));
}
BENCHMARK(BM_GhostFrame)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
