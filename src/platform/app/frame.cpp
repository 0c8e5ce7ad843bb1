/*
 * Advances a world by one frame. The clocks move first, then input, so each later stage sees this
 * frame's times and input. Scaled time feeds an accumulator that is paid out in fixed physics
 * steps, so a frame may run none, one or several before the per-frame callbacks. Services get
 * their hooks between the world's own callbacks, and a pending scene load waits until the very
 * end.
 */
#include "platform/app/frame.h"

#include "platform/core/world.h"
#include "platform/gui/gui.h"
#include "platform/input/input.h"
#include "platform/scene/scene_manager.h"
#include "platform/store/prefs.h"

#include <algorithm>

namespace zel {

namespace {
// Services are walked by index: a hook may create another service.
template <typename Fn>
void eachService(World& world, Fn fn) {
    // The size is read again on each turn, so a service appended by a hook still gets this call in
    // the same pass.
    for (size_t i = 0; i < world.services().size(); ++i) fn(*world.services()[i].second);
}
}  // namespace

void runFrame(World& world, double unscaledDelta, double realtime, const FrameHooks* hooks) {
    World::Scope scope(world);
    TimeState& t = world.time();
    ++t.frameCount;
    t.unscaledDeltaTime = static_cast<float>(unscaledDelta);
    // The cap applies before scaling, and only here: after a long stall unscaledTime moves by the
    // full delta while game time moves by the capped one. A timeScale of 0 gives 0, so no new
    // physics time builds up.
    t.deltaTime = std::min(static_cast<float>(unscaledDelta), t.maximumDeltaTime) * t.timeScale;
    t.time += t.deltaTime;
    t.unscaledTime += unscaledDelta;
    t.realtime = realtime;

    // 1. Input.
    if (hooks && hooks->input) hooks->input(world);
    world.service<InputSystem>().beginFrame(t.unscaledDeltaTime);
    eachService(world, [](WorldService& s) { s.onFrameStart(); });

    // 2. First-frame callbacks.
    world.runStarts();

    // 3. Physics steps on scaled time.
    t.fixedAccumulator += t.deltaTime;
    // The remainder carries over: with 0.02 s steps, a first 1/60 s frame runs none, and the
    // second reaches 0.0333, runs one and keeps 0.0133. The small tolerance stops rounding from
    // delaying a step that is due.
    while (t.fixedAccumulator + 1e-9 >= t.fixedDeltaTime) {
        t.fixedAccumulator -= t.fixedDeltaTime;
        t.fixedTime += t.fixedDeltaTime;
        t.inFixedStep = true;
        eachService(world, [](WorldService& s) { s.onBeforePhysicsStep(); });
        world.runFixedUpdate();
        eachService(world, [](WorldService& s) { s.onPhysicsStep(); });
        world.scheduler().onFixedStep();
        t.inFixedStep = false;
    }
    eachService(world, [](WorldService& s) { s.onPhysicsDone(); });

    // 4. Per-frame callbacks.
    world.runUpdate();
    // 5. Delayed calls, then routines.
    world.scheduler().runDelayedCalls();
    world.scheduler().resumeRoutines();
    // 6. Late callbacks, animation sampling.
    world.runLateUpdate();
    eachService(world, [](WorldService& s) { s.onLateFrame(); });
    // 7. Rendering, UI, GUI pass.
    eachService(world, [](WorldService& s) { s.onRender(); });
    world.runGUI();
    if (auto* gui = world.findService<GuiSystem>()) gui->finishPass();
    if (hooks && hooks->render) hooks->render(world);
    // 8. End of frame.
    eachService(world, [](WorldService& s) { s.onFrameEnd(); });
    world.endFrame();
    Prefs::instance().endFrame();
    world.service<SceneManager>().applyPending();
}

void runHeadlessFrames(World& world, int frames) {
    constexpr double step = 1.0 / 60.0;
    for (int i = 0; i < frames; ++i) {
        world.time().frameMicros = 0;
        // runFrame raises frameCount itself, so the frame about to run is number frameCount + 1;
        // after 60 frames, the next one reads 61/60 s.
        runFrame(world, step, static_cast<double>(world.time().frameCount + 1) * step);
    }
}

}  // namespace zel
