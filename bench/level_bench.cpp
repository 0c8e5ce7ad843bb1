// The levels: Level1 and Level2 simulated headless while the keyboard driver drives them to the
// finish, and every level driven by the computer driver as `--autodrive` does, in steady running
// from the end of its load (the figure: simulated seconds per second, target at least 1000) and
// as a whole game process (target at least 800), a level loaded from its file, and a
// Level1 frame (simulation and drawing) at 1280 x 720, quality 0, with its draw calls (target
// 60 fps or better, at most 100 calls).
#include "gameplay/Game_Manager.h"
#include "gameplay/LevelDriver.h"
#include "platform/app/frame.h"
#include "platform/core/assets.h"
#include "platform/render/render_components.h"
#include "platform/scene/scene_manager.h"
#include "platform/window/window_presentation.h"
#include "bench_window.h"
#include "autodrive/TorqAICarController.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <nlohmann/json.hpp>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace zel;

// A data folder of its own for the run.
struct DataFolder {
    std::filesystem::path path = std::filesystem::temp_directory_path() / ("zelvaro-level-bench-" + std::to_string(::getpid()));
    DataFolder() { std::filesystem::create_directories(path); }
    ~DataFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

double threadCpuSeconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct LevelWorld {
    DataFolder data;
    World w;
    explicit LevelWorld(const char* level) {
        setAssetsDir(ZEL_SOURCE_ASSETS);
        setPersistentDataPath(data.path);
        LevelDriver::drivesEveryLevel = true;
        w.service<SceneManager>().loadBuildTable();
        w.service<SceneManager>().loadNow(level);
    }
    ~LevelWorld() { LevelDriver::drivesEveryLevel = false; }
    bool driving() const {
        Game_Manager* gm = Game_Manager::instance.get();
        return gm && !gm->isComplete && !gm->isFail;
    }
};

void BM_LevelDrivenToTheFinish(benchmark::State& state) {
    const char* level = state.range(0) == 1 ? "Level1" : "Level2";
    double simulated = 0, wall = 0, cpu = 0;
    for (auto _ : state) {
        LevelWorld lw(level);
        auto t0 = std::chrono::steady_clock::now();
        const double c0 = threadCpuSeconds();
        int frames = 0;
        while (lw.driving() && frames < 120 * 60) {
            runHeadlessFrames(lw.w, 1);
            ++frames;
        }
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        cpu += threadCpuSeconds() - c0;
        simulated += frames / 60.0;
        state.counters["finished"] = Game_Manager::instance && Game_Manager::instance->isComplete ? 1 : 0;
    }
    state.counters["game_seconds"] = simulated / static_cast<double>(state.iterations());
    state.counters["x_realtime"] = simulated / wall;
    // On a busy machine the wall clock waits for other work; the thread's own time does not.
    state.counters["x_realtime_cpu"] = simulated / cpu;
    state.SetLabel(level);
}
BENCHMARK(BM_LevelDrivenToTheFinish)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);

// The computer driver on car 0 from the start to the finish line (or its giving up).
void BM_LevelAutodriven(benchmark::State& state) {
    const std::string level = "Level" + std::to_string(state.range(0));
    double simulated = 0, wall = 0, cpu = 0;
    bool finished = true;
    for (auto _ : state) {
        DataFolder data;
        setAssetsDir(ZEL_SOURCE_ASSETS);
        setPersistentDataPath(data.path);
        World w;
        World::Scope scope(w);
        w.service<SceneManager>().loadBuildTable();
        w.service<SceneManager>().loadNow(level);
        TorqAICarController* ai = nullptr;
        if (Game_Manager* gm = Game_Manager::instance.get(); gm && gm->current_car)
            ai = &gm->current_car->AddComponent<TorqAICarController>();
        if (!ai) {
            state.SkipWithError("no car to drive");
            return;
        }
        auto t0 = std::chrono::steady_clock::now();
        const double c0 = threadCpuSeconds();
        int frames = 0;
        while (ai->finishTime < 0 && !ai->failed && frames < 300 * 60) {
            runHeadlessFrames(w, 1);
            ++frames;
        }
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        cpu += threadCpuSeconds() - c0;
        simulated += frames / 60.0;
        finished = finished && ai->finishTime >= 0;
    }
    state.counters["finished"] = finished ? 1 : 0;
    state.counters["game_seconds"] = simulated / static_cast<double>(state.iterations());
    state.counters["x_realtime"] = simulated / wall;
    state.counters["x_realtime_cpu"] = simulated / cpu;
    state.SetLabel(level);
}
BENCHMARK(BM_LevelAutodriven)->DenseRange(1, 11)->Unit(benchmark::kMillisecond)->Iterations(1);

// The whole game process for one level, as `zelvaro --headless --autodrive` runs it: start-up,
// the level's load, the computer driver on car 0 to the finish and the report, timed by the
// process's own CPU time (user and system, from its exit status). The figure: the level's
// simulated seconds per second of that time (target at least 800).
void BM_LevelProcess(benchmark::State& state) {
    const std::string level = "Level" + std::to_string(state.range(0));
    double simulated = 0, cpu = 0;
    long peakKb = 0;
    for (auto _ : state) {
        DataFolder data;
        const std::string report = (data.path / "report.json").string();
        const std::vector<std::string> args = {ZEL_BINARY, "--headless", "--assets", ZEL_SOURCE_ASSETS, "--data-dir",
                                               data.path.string(), "--scene", level, "--car", "0", "--autodrive",
                                               "--seconds", "400", "--report", report, "--log-level", "warning"};
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        int status = 0;
        rusage usage{};
        if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the game did not run to its end");
            return;
        }
        const double seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                               static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
        state.SetIterationTime(seconds);
        cpu += seconds;
        peakKb = std::max(peakKb, usage.ru_maxrss);
        std::ifstream in(report);
        const nlohmann::json r = nlohmann::json::parse(in, nullptr, false);
        if (r.is_discarded() || !r.contains("time")) {
            state.SkipWithError("no report");
            return;
        }
        simulated += r["time"].get<double>();
    }
    state.counters["game_seconds"] = simulated / static_cast<double>(state.iterations());
    state.counters["x_realtime_process"] = simulated / cpu;
    state.counters["peak_rss_mb"] = static_cast<double>(peakKb) / 1024.0;
    state.SetLabel(level);
}
BENCHMARK(BM_LevelProcess)->DenseRange(1, 11)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_LevelLoad(benchmark::State& state) {
    setAssetsDir(ZEL_SOURCE_ASSETS);
    DataFolder data;
    setPersistentDataPath(data.path);
    World w;
    auto& scenes = w.service<SceneManager>();
    scenes.loadBuildTable();
    scenes.loadNow("Level1");  // templates loaded once, as in a real run
    for (auto _ : state) {
        scenes.loadNow("Level1");
        runHeadlessFrames(w, 1);
    }
}
BENCHMARK(BM_LevelLoad)->Unit(benchmark::kMillisecond);

// Mid-track at speed, then frame after frame as the game runs them: simulate, draw, finish.
void BM_Level1Frame(benchmark::State& state) {
    WindowPresentation* p = zel::bench::offscreenWindow(state);
    if (!p) return;
    const zel::bench::QualityFor quality(0);
    LevelWorld lw("Level1");
    runHeadlessFrames(lw.w, 60 * 12);
    int calls = 0;
    for (auto _ : state) {
        runHeadlessFrames(lw.w, 1);
        p->render(lw.w);
        glFinish();
        calls = std::max(calls, p->stats().drawCalls);
    }
    state.counters["draw_calls"] = calls;
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Level1Frame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

}  // namespace
