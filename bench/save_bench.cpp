// Committing the progress store: the whole save file rewritten and flushed to disk.
#include "data/data_utility.h"
#include "platform/core/assets.h"
#include "platform/core/world.h"
#include "platform/log/log.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

using namespace zel;

namespace {

// Saves one data_utility component again and again into a folder of this process's own. The world
// lives in an inner scope, so it is destroyed before the shared instance is reset and the folder
// removed.
void BM_SaveData(benchmark::State& state) {
    log::setPrint(false);
    auto dir = std::filesystem::temp_directory_path() / ("zelvaro-save-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    setPersistentDataPath(dir);
    data_utility::instance.reset();
    {
        World world;
        auto& store = world.createObject("data_utility").AddComponent<data_utility>();
        for (auto _ : state) {
            // Changes a value before each save, so no two saves in a run hold the same total.
            ++store.total_cash;
            store.save_data();
        }
    }
    data_utility::instance.reset();
    std::filesystem::remove_all(dir);
    log::setPrint(true);
}
BENCHMARK(BM_SaveData)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
