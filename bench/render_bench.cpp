// Rendering at 1280 x 720 through the offscreen driver (llvmpipe here): a scene of 500 meshes
// and one car-sized group at quality 0 and 5, draw calls with and without static batching,
// and the game's time from process start to its first drawn frame.
#include "platform/app/frame.h"
#include "platform/core/assets.h"
#include "platform/render/camera.h"
#include "platform/render/render_components.h"
#include "platform/window/window_presentation.h"
#include "bench_window.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

using namespace zel;

// 500 track pieces under one root, a car of body, cabin and four wheels, a camera and a sun.
GameObject& buildScene(World& w) {
    // Piece 47 shows the layout made below: column 7 and row 2 put it at x = -9, z = 6, with
    // height 1.5 (47 % 3 = 2), as a green box (47 % 4 = 3).
    auto& cam = w.createObject("Main Camera");
    cam.setTag("MainCamera");
    cam.transform().setPosition({0, 12, -30});
    cam.transform().LookAt({0, 0, 20});
    // The last row of pieces is at z = 72, about 102 units ahead of the camera, so the far plane
    // cuts none of the track away.
    cam.AddComponent<Camera>().farClipPlane = 400;
    auto& sun = w.createObject("Sun");
    sun.transform().setEulerAngles({50, 30, 0});
    sun.AddComponent<Light>();
    w.createObject("Settings").AddComponent<RenderSettings>().fog = true;
    auto& track = w.createObject("Track");
    // The name and the colour are picked by the same index, so both arrays need four entries.
    // "box" stands twice with different colours: half of the pieces share a mesh but not a
    // material colour.
    const char* kinds[] = {"box", "ramp", "cylinder", "box"};
    const Color colours[] = {{0.3f, 0.3f, 0.32f, 1}, {0.8f, 0.5f, 0.1f, 1}, {0.6f, 0.6f, 0.6f, 1}, {0.2f, 0.5f, 0.2f, 1}};
    for (int i = 0; i < 500; ++i) {
        auto& go = w.createObject("Piece", &track.transform());
        go.transform().setPosition({float(i % 20) * 3.f - 30.f, 0, float(i / 20) * 3.f});
        go.transform().setLocalScale({2.5f, 0.5f + float(i % 3) * 0.5f, 2.5f});
        go.AddComponent<MeshFilter>().setPrimitive(kinds[i % 4]);
        go.AddComponent<MeshRenderer>().material.color = colours[i % 4];
    }
    auto& car = w.createObject("Car");
    car.transform().setPosition({0, 1, 5});
    // Position and scale are relative to the car, so a part given y = 0.5 ends up at y = 1.5 in
    // the world.
    auto part = [&](const char* mesh, Vector3 pos, Vector3 scale, Color c) {
        auto& go = w.createObject("Part", &car.transform());
        go.transform().setLocalPosition(pos);
        go.transform().setLocalScale(scale);
        go.AddComponent<MeshFilter>().setPrimitive(mesh);
        go.AddComponent<MeshRenderer>().material.color = c;
    };
    part("box", {0, 0.5f, 0}, {1.8f, 0.6f, 4.2f}, {0.8f, 0.1f, 0.1f, 1});
    part("box", {0, 1.1f, -0.3f}, {1.5f, 0.5f, 2.f}, {0.15f, 0.18f, 0.22f, 1});
    // i % 2 picks the side and i / 2 the end: wheel 1 goes to x = 0.9, z = -1.4 and wheel 2 to x =
    // -0.9, z = 1.4.
    for (int i = 0; i < 4; ++i) part("cylinder", {i % 2 ? 0.9f : -0.9f, 0.35f, i / 2 ? 1.4f : -1.4f}, {0.7f, 0.15f, 0.7f}, {0.1f, 0.1f, 0.1f, 1});
    // The root of the pieces is returned so that a caller can batch them alone; the car is not
    // under it.
    return track;
}

// The world is stepped once and then drawn unchanged in every iteration, so the timing holds
// rendering only, without game updates.
void BM_Frame500Meshes(benchmark::State& state) {
    WindowPresentation* p = zel::bench::offscreenWindow(state);
    if (!p) return;
    // A named local, so that it lives until the benchmark returns; a temporary would be gone
    // before the first frame.
    const zel::bench::QualityFor quality(static_cast<int>(state.range(0)));
    World w;
    buildScene(w);
    runHeadlessFrames(w, 1);
    // One frame is drawn and finished ahead of the loop, which keeps work done only for a first
    // frame out of the timing.
    p->render(w);
    glFinish();
    for (auto _ : state) {
        p->render(w);
        // Waits until the GL commands are complete. Without it the loop would time little more
        // than handing them over.
        glFinish();
    }
    state.counters["draw_calls"] = p->stats().drawCalls;
    // kIsRate divides the count by the measured time: 300 iterations in 2 s are reported as 150.
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Frame500Meshes)->Arg(0)->Arg(5)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DrawCalls(benchmark::State& state) {
    WindowPresentation* p = zel::bench::offscreenWindow(state);
    if (!p) return;
    const bool batched = state.range(0) != 0;
    World w;
    GameObject& track = buildScene(w);
    // Must come before the warm-up frame, so that neither the merging nor the first draw of its
    // result is timed.
    if (batched) StaticBatchingUtility::Combine(track);
    runHeadlessFrames(w, 1);
    p->render(w);
    glFinish();
    for (auto _ : state) {
        p->render(w);
        glFinish();
    }
    state.counters["draw_calls"] = p->stats().drawCalls;
    state.SetLabel(batched ? "static batching" : "one call per mesh");
}
BENCHMARK(BM_DrawCalls)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The presentation's share of start-up: window, context, shaders, font atlas, first frame.
void BM_WindowOpenToFirstFrame(benchmark::State& state) {
    ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
    for (auto _ : state) {
        WindowPresentation p;
        WindowSettings s;
        // With vsync on, showing a frame could wait for the display, and that wait would be
        // counted.
        s.vsync = false;
        std::string why;
        if (!p.open(s, why)) {
            state.SkipWithError("no GL context");
            // SkipWithError does not leave the loop by itself; the break keeps the rest of the
            // body from using a window that did not open.
            break;
        }
        World w;
        buildScene(w);
        runHeadlessFrames(w, 1);
        p.render(w);
        glFinish();
        // Closing the window is no part of start-up, so the clock stands still for it.
        state.PauseTiming();
        p.close();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_WindowOpenToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The game binary beside this one, run until its first frame is drawn and shown (it quits
// right after): process start to first frame, exit included.
void BM_ProcessStartToFirstFrame(benchmark::State& state) {
    char self[4096] = {};
    // readlink writes no terminator, so the length comes from its result. On failure the string is
    // empty and the path becomes plain "zelvaro", looked up in the current folder.
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    const std::filesystem::path game = std::filesystem::path(std::string(self, n > 0 ? static_cast<size_t>(n) : 0)).parent_path() / "zelvaro";
    if (!std::filesystem::exists(game)) {
        state.SkipWithError("game binary not built");
        return;
    }
    // The process id keeps runs at the same time apart. All iterations share the folder, which is
    // removed once after the loop.
    const std::string data = (std::filesystem::temp_directory_path() / ("zelvaro-bench-" + std::to_string(::getpid()))).string();
    const std::string cmd = "SDL_VIDEODRIVER=offscreen '" + game.string() + "' --assets '" + ZEL_SOURCE_ASSETS +
                            "' --data-dir '" + data + "' --seconds 0.001 --log-level error > /dev/null 2>&1";
    for (auto _ : state) {
        if (std::system(cmd.c_str()) != 0) {
            state.SkipWithError("the game failed");
            break;
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(data, ec);
}
// The work happens in a child process, so only wall-clock time shows it; this process's CPU time
// would miss it.
BENCHMARK(BM_ProcessStartToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
