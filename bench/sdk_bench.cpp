// The services' main-thread costs: moving queued calls from another thread to the main thread,
// and the facade's analytics call with its SQLite write.
#include "platform/core/assets.h"
#include "platform/core/world.h"
#include "platform/log/log.h"
#include "platform/scene/config.h"
#include "platform/sdk/sdk.h"
#include "services/AdsManager.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace {

using namespace zel;

// A producer thread queues `state.range(0)` calls; the main thread drains until all have run.
void BM_DispatcherCrossThread(benchmark::State& state) {
    World world;
    auto& d = world.service<sdk::MainThreadDispatcher>();
    const long n = state.range(0);
    long ran = 0;
    for (auto _ : state) {
        ran = 0;
        std::thread producer([&] {
            for (long i = 0; i < n; ++i) d.enqueue([&ran] { ++ran; });
        });
        while (ran < n) d.drain();
        producer.join();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_DispatcherCrossThread)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

struct FacadeWorld {
    std::filesystem::path dir;
    World world;
    AdsManager* facade = nullptr;
    FacadeWorld() {
        log::setPrint(false);
        char tmpl[] = "/tmp/zel-sdk-bench-XXXXXX";
        dir = ::mkdtemp(tmpl);
        setAssetsDir(ZEL_SOURCE_ASSETS);
        setPersistentDataPath(dir);
        Config::reset();
        auto& go = world.createObject("AdsManager", nullptr, false);
        facade = &go.AddComponent<AdsManager>();
        facade->settingsFile = "";
        world.awaken(go);
    }
    ~FacadeWorld() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

// One event per frame, handed to the writer at the end of that frame: the main thread's cost.
void BM_LogEventMainThread(benchmark::State& state) {
    FacadeWorld f;
    auto& sdk = f.world.service<sdk::Sdk>();
    for (auto _ : state) {
        f.facade->LogEvent("interstitial_showed");
        sdk.onFrameEnd();
    }
    sdk.localAnalytics()->sync();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogEventMainThread)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same, waiting each frame until the row is committed to the file: the whole cost of an
// event, the SQLite transaction and the hand-over to the writer included.
void BM_LogEventWithWrite(benchmark::State& state) {
    FacadeWorld f;
    auto& sdk = f.world.service<sdk::Sdk>();
    const int perFrame = static_cast<int>(state.range(0));
    for (auto _ : state) {
        for (int i = 0; i < perFrame; ++i) f.facade->LogEvent("interstitial_showed");
        sdk.onFrameEnd();
        sdk.localAnalytics()->sync();
    }
    state.SetItemsProcessed(state.iterations() * perFrame);
}
BENCHMARK(BM_LogEventWithWrite)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
