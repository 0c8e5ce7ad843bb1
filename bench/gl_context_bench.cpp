// The same frames on a desktop OpenGL 3.3 context and on an OpenGL ES 3.0 one, at quality 0 and
// 1280 x 720 through the offscreen driver: the ES path must cost no frame time (within 5 %).
// A scene with the 3D track and a menu scene (text and panels through the GUI renderer).
// On a busy machine llvmpipe's worker threads make wall times swing: LP_NUM_THREADS=0 draws on
// the calling thread, and separate runs per context kind, interleaved, compare best.
#include "bench_window.h"
#include "platform/app/frame.h"
#include "platform/core/assets.h"
#include "platform/render/render_components.h"
#include "platform/scene/scene_manager.h"
#include "platform/window/window_presentation.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

using namespace zel;

const char* const kScenes[] = {"TestTrack", "Menu"};

void BM_FrameOnContext(benchmark::State& state) {
    const char* scene = kScenes[state.range(0)];
    const bool es = state.range(1) != 0;
    ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
    const zel::bench::QualityFor quality(0);
    const std::filesystem::path data = std::filesystem::temp_directory_path() / ("zelvaro-bench-ctx-" + std::to_string(::getpid()));
    std::filesystem::create_directories(data);
    setAssetsDir(ZEL_SOURCE_ASSETS);
    setPersistentDataPath(data);
    {
        WindowPresentation p;
        WindowSettings s;
        s.vsync = false;
        s.context = es ? GlContextKind::Es : GlContextKind::Desktop;
        std::string why;
        if (!p.open(s, why)) {
            state.SkipWithError(why.c_str());
        } else {
            World w;
            World::Scope scope(w);
            auto& scenes = w.service<SceneManager>();
            scenes.loadBuildTable();
            scenes.loadNow(scene);
            runHeadlessFrames(w, 30);
            p.render(w);
            glFinish();
            for (auto _ : state) {
                p.render(w);
                glFinish();
            }
            state.SetLabel(std::string(scene) + (es ? ", OpenGL ES 3.0" : ", OpenGL 3.3 core"));
        }
        p.close();
    }
    std::error_code ec;
    std::filesystem::remove_all(data, ec);
}
BENCHMARK(BM_FrameOnContext)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
