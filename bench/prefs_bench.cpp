// Settings store: the cost the frame loop pays at the end of a frame in which one key changed.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/log/log.h"
#include "platform/store/prefs.h"

namespace {

void BM_PrefsSetAndCommit(benchmark::State& state) {
    namespace fs = std::filesystem;
    std::string tmpl = (fs::temp_directory_path() / "zel-bench-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const fs::path dir = tmpl;
    {
        zel::Prefs prefs;
        if (!prefs.open(dir / "prefs.sqlite")) {
            state.SkipWithError("cannot open the store");
        } else {
            int i = 0;
            for (auto _ : state) {
                prefs.SetInt("bench.counter", ++i);
                prefs.endFrame();
                // The game checkpoints at loading screens; keep the log from growing without end.
                if ((i & 1023) == 0) {
                    state.PauseTiming();
                    prefs.checkpoint();
                    state.ResumeTiming();
                }
            }
        }
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
}
BENCHMARK(BM_PrefsSetAndCommit)->Unit(benchmark::kMicrosecond);

}  // namespace
