// The whole headless start-up: consent, splash, loading screen, menu (over 15 s of game time).
#include "data/data_utility.h"
#include "platform/app/frame.h"
#include "platform/core/assets.h"
#include "platform/core/world.h"
#include "platform/log/log.h"
#include "platform/scene/scene_manager.h"
#include "platform/store/prefs.h"
#include "platform/ui/ui_system.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

using namespace zel;

namespace {

// Plays a first launch from an empty settings store to the menu, in a fresh world per iteration.
// The store and the data_utility instance outlive a world, so both are reset before each one is
// made. The agree button is clicked by code, then frames run until the active scene is the menu.
void BM_HeadlessStartupToMenu(benchmark::State& state) {
    log::setPrint(false);
    auto dir = std::filesystem::temp_directory_path() / ("zelvaro-startup-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    setAssetsDir(ZEL_SOURCE_ASSETS);
    setPersistentDataPath(dir);
    Prefs::instance().open(dir / "prefs.sqlite");
    long frames = 0;
    for (auto _ : state) {
        Prefs::instance().DeleteAll();  // a first launch every time
        data_utility::instance.reset();
        World world;
        auto& scenes = world.service<SceneManager>();
        scenes.loadBuildTable();
        scenes.loadNow("Start");
        // One frame runs before the button is looked up and clicked, as the result of find is used
        // without a check.
        runHeadlessFrames(world, 1);
        world.service<ui::UiSystem>().click(*world.find("AgreeButton"));
        while (scenes.activeSceneName() != "Menu" && world.time().frameCount < 60 * 30) runHeadlessFrames(world, 1);
        // The loop above also ends at frame 1800 (60 * 30), so the scene name is what tells
        // arrival from giving up.
        if (scenes.activeSceneName() != "Menu") state.SkipWithError("the menu was never reached");
        frames = world.time().frameCount;
    }
    state.counters["frames"] = static_cast<double>(frames);
    data_utility::instance.reset();
    // The store's file lies in the folder removed next, so it is closed first.
    Prefs::instance().close();
    std::filesystem::remove_all(dir);
    log::setPrint(true);
}
BENCHMARK(BM_HeadlessStartupToMenu)->Unit(benchmark::kMillisecond);

}  // namespace
