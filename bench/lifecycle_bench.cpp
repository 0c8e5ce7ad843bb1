// Going to the background with a frame's worth of unsaved state: the save file, five settings
// and three analytics rows are on disk when the handler returns (target: under 10 ms).
#include "data/data_utility.h"
#include "platform/app/lifecycle.h"
#include "platform/core/assets.h"
#include "platform/log/log.h"
#include "platform/sdk/sdk.h"
#include "platform/store/prefs.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

namespace {

using namespace zel;

// Only enterBackground() is timed; the changes it has to save are made while the clock is paused.
void BM_CommitOnBackground(benchmark::State& state) {
    log::setPrint(false);
    const std::filesystem::path data = std::filesystem::temp_directory_path() / ("zelvaro-bench-bg-" + std::to_string(::getpid()));
    std::filesystem::create_directories(data);
    // The data path outlives this function, so the earlier one is kept here and put back at the
    // end.
    const std::filesystem::path savedData = persistentDataPath();
    setPersistentDataPath(data);
    Prefs::instance().open(data / "prefs.sqlite");
    {
        World w;
        World::Scope scope(w);
        auto& services = w.service<sdk::Sdk>();
        services.setAnalytics(std::make_unique<sdk::LocalAnalytics>(data / "analytics.sqlite"));
        data_utility& store = w.createObject("data_utility").AddComponent<data_utility>();
        auto& life = w.service<AppLifecycle>();
        int n = 0;
        for (auto _ : state) {
            // Each pass ends in the background, so the next returns to the foreground first. The
            // counter then gives every value a new content: pass 1 writes 1, pass 2 writes 2, so
            // no pass sets a value equal to the one before.
            state.PauseTiming();
            life.enterForeground();
            ++n;
            store.total_cash = n;
            for (const char* key : {"LevelPlayed", "LevelFailCount", "LevelCompleteCount", "SFX", "BackgroundSound"})
                Prefs::instance().SetInt(key, n);
            for (int i = 0; i < 3; ++i) services.analytics().LogEvent("level_start");
            state.ResumeTiming();
            life.enterBackground();
        }
    }
    // The world is destroyed by the closing brace above, before the settings store closes and the
    // folder holding both databases is removed.
    Prefs::instance().close();
    setPersistentDataPath(savedData);
    std::error_code ec;
    std::filesystem::remove_all(data, ec);
    log::setPrint(true);
}
BENCHMARK(BM_CommitOnBackground)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
