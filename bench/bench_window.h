#pragma once
// The one offscreen window every drawn figure of the benchmarks shares (1280x720, no vsync),
// opened on first use; null when no GL context can be had (the figure then skips).
#include "platform/window/window_presentation.h"

namespace zel::bench {

WindowPresentation* offscreenWindow();

}  // namespace zel::bench
