#pragma once
// What the drawn figures of the benchmarks share: one offscreen window (1280x720, no vsync),
// opened on first use, and a quality level set for one figure only.
#include "platform/render/render_components.h"
#include "platform/window/window_presentation.h"

#include <benchmark/benchmark.h>

namespace zel::bench {

// The shared window; null, with the figure marked skipped, when no GL context can be had.
WindowPresentation* offscreenWindow(benchmark::State& state);

// Sets a quality level for as long as it lives, then puts the one before back, so a figure
// leaves the next one as it found it.
class QualityFor {
public:
    explicit QualityFor(int level) : saved_(QualitySettings::GetQualityLevel()) { QualitySettings::SetQualityLevel(level); }
    ~QualityFor() { QualitySettings::SetQualityLevel(saved_); }
    QualityFor(const QualityFor&) = delete;
    QualityFor& operator=(const QualityFor&) = delete;

private:
    int saved_;
};

}  // namespace zel::bench
