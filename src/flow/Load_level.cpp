#include "flow/Load_level.h"

#include "platform/reflect/registry.h"
#include "platform/scene/scene_manager.h"

namespace zel {

ZEL_COMPONENT(Load_level, "Load_level") {
    t.field("level_name", &Load_level::level_name);
    t.field("loading_slider", &Load_level::loading_slider);
    t.field("Loading_Image", &Load_level::Loading_Image);
    t.field("LoadTime", &Load_level::LoadTime);
    t.field("val", &Load_level::val);
    t.field("load", &Load_level::load);
    t.method("loading_animation", &Load_level::loading_animation);
    t.method("loading_Level", &Load_level::loading_Level);
}

void Load_level::onEnable() {
    routine = StartRoutine(loading_animation());
    if (level_name != "null") StartRoutine(loading_Level());
}

// One step per run; each run starts the next, so the image moves at most 0.01 a frame and from
// the 96th step on shows 0.96. (The next run starts after a wait: clang takes the call for
// endless recursion.)
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Winfinite-recursion"
#endif
Routine Load_level::loading_animation() {
    val += 0.01f;
    if (Loading_Image) Loading_Image->setFillAmount(val);
    co_await wait::seconds(0.01);
    if (val > 0.95f) val = 0.95f;
    routine = StartRoutine(loading_animation());
}
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

Routine Load_level::loading_Level() {
    co_await wait::seconds(LoadTime);
    if (routine) StopRoutine(routine);
    SceneManager::get().LoadScene(level_name);
}

}  // namespace zel
