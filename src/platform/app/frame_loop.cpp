#include "platform/app/frame_loop.h"

#if defined(__EMSCRIPTEN__)
#include "platform/core/world.h"

#include <emscripten.h>

#include <memory>
#endif

namespace zel {

#if defined(__EMSCRIPTEN__)
namespace {

struct PageLoop {
    std::function<bool()> frame;
    std::function<int()> finish;
};

// The page's script (web/zelvaro-pre.js) hears of every frame, with the run's real and game time
// (it hands changed files to the browser's storage then), and of the end of the run.
EM_JS(void, zel_page_frame_done, (double realtime, double gameTime), {
    if (Module.zelvaroFrameDone) Module.zelvaroFrameDone(realtime, gameTime);
});

void frameDone() {
    World* world = World::currentOrNull();
    zel_page_frame_done(world ? world->time().realtime : 0, world ? world->time().time : 0);
}
EM_JS(void, zel_page_exited, (int status), { if (Module.zelvaroExited) Module.zelvaroExited(status); });
EM_JS(int, zel_in_page, (), { return typeof window !== 'undefined' && typeof document !== 'undefined'; });

void pageFrame(void* arg) {
    auto* loop = static_cast<PageLoop*>(arg);
    const bool more = loop->frame();
    frameDone();
    if (more) return;
    emscripten_cancel_main_loop();
    std::unique_ptr<PageLoop> done(loop);
    const int status = done->finish();
    frameDone();  // what the end of the run wrote is stored too
    zel_page_exited(status);
}

}  // namespace
#endif

void endedBeforeFirstFrame([[maybe_unused]] int status) {
#if defined(__EMSCRIPTEN__)
    zel_page_exited(status);
#endif
}

int runFrameLoop(std::function<bool()> frame, std::function<int()> finish) {
#if defined(__EMSCRIPTEN__)
    if (zel_in_page()) {
        // 0 frames per second: the browser's animation frame paces the loop.
        emscripten_set_main_loop_arg(pageFrame, new PageLoop{std::move(frame), std::move(finish)}, 0, 0);
        return 0;
    }
#endif
    while (frame()) {
    }
    return finish();
}

}  // namespace zel
