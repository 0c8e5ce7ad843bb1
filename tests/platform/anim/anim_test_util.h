#pragma once
// Small helpers for the animation tests: frame stepping, clips from JSON text, and setting
// component fields the way a scene file does.
#include "platform/anim/clip.h"
#include "platform/core/world.h"
#include "platform/reflect/registry.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace zel::test {

// One frame in the engine's order, `dt` seconds of unscaled time.
inline void frame(World& w, float dt) {
    TimeState& t = w.time();
    t.unscaledDeltaTime = dt;
    t.deltaTime = dt * t.timeScale;
    t.time += t.deltaTime;
    t.unscaledTime += dt;
    t.realtime += dt;
    ++t.frameCount;
    w.runStarts();
    w.runUpdate();
    w.scheduler().runDelayedCalls();
    w.scheduler().resumeRoutines();
    w.runLateUpdate();
    for (size_t i = 0; i < w.services().size(); ++i) w.services()[i].second->onLateFrame();
    w.endFrame();
}

inline ClipRef clipOf(const std::string& text) { return AnimationClip::fromJson(nlohmann::json::parse(text)); }

struct NoRefs : ReadContext {
    GameObject* resolve(const nlohmann::json&) override { throw FieldError("no references here"); }
};

// Sets fields from a JSON object, as the scene loader does.
inline void setFields(Component& c, const nlohmann::json& fields) {
    const TypeInfo* t = TypeRegistry::instance().of(c);
    if (!t) throw std::logic_error("unregistered component");
    NoRefs ctx;
    for (auto& [name, value] : fields.items()) readField(*t, &c, name, value, ctx);
}

}  // namespace zel::test
