/*
 * Makes one attempt per process to open the window and keeps the outcome, window or null, in a
 * static. A null result marks the state of each caller skipped, so callers check the pointer
 * before drawing.
 */
#include "bench_window.h"

#include <cstdlib>
#include <string>

namespace zel::bench {

WindowPresentation* offscreenWindow(benchmark::State& state) {
    static WindowPresentation* p = [] {
        ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
        auto* w = new WindowPresentation;
        WindowSettings s;
        s.width = 1280;
        s.height = 720;
        s.vsync = false;
        std::string why;
        if (!w->open(s, why)) {
            delete w;
            return static_cast<WindowPresentation*>(nullptr);
        }
        return w;
    }();
    if (!p) state.SkipWithError("no GL context");
    return p;
}

}  // namespace zel::bench
