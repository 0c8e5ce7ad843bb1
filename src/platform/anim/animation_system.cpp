/*
 * Keeps the list of animated components and drives them once per late frame. Components join in
 * onEnable and leave in onDisable, so a subclass that overrides either must call the base version
 * to be animated or dropped. The update mode, read from scene data, picks the scaled or the
 * unscaled delta for each component.
 */
#include "platform/anim/animation_system.h"

#include <algorithm>

namespace zel {

void FieldTraits<AnimationUpdateMode>::read(AnimationUpdateMode& v, const nlohmann::json& j, ReadContext&) {
    if (j.is_string()) {
        const std::string s = j.get<std::string>();
        if (s == "Normal") v = AnimationUpdateMode::Normal;
        else if (s == "UnscaledTime") v = AnimationUpdateMode::UnscaledTime;
        else throw FieldError("unknown update mode '" + s + "' (Normal or UnscaledTime)");
        return;
    }
    // Only 0 and 1 get through, so the cast below cannot make a value outside the enum.
    if (j.is_number_integer() && (j.get<long long>() == 0 || j.get<long long>() == 1)) {
        v = static_cast<AnimationUpdateMode>(j.get<long long>());
        return;
    }
    detail::wrongType("\"Normal\" or \"UnscaledTime\"", j);
}

void AnimatedComponent::onEnable() {
    animationLive_ = true;
    world().service<AnimationSystem>().add(*this);
}

void AnimatedComponent::onDisable() {
    animationLive_ = false;
    // The system is looked up without being required: when there is none, there is no list to
    // leave.
    if (auto* s = world().findService<AnimationSystem>()) s->remove(*this);
}

void AnimationSystem::add(AnimatedComponent& c) {
    // A component added twice is listed once, so it is not advanced twice in a frame.
    for (auto& m : members_) {
        if (m.get() == &c) return;
    }
    members_.emplace_back(&c);
}

void AnimationSystem::remove(AnimatedComponent& c) {
    // Entries whose component is gone are swept out together with the one being removed.
    members_.erase(std::remove_if(members_.begin(), members_.end(),
                                  [&](const Ref<AnimatedComponent>& m) { return !m || m.get() == &c; }),
                   members_.end());
}

size_t AnimationSystem::size() const {
    return static_cast<size_t>(
        std::count_if(members_.begin(), members_.end(), [](const Ref<AnimatedComponent>& m) { return bool(m); }));
}

void AnimationSystem::onLateFrame() {
    const TimeState& t = world_.time();
    // Components that join during the pass (an event enabling another) start next frame.
    const std::vector<Ref<AnimatedComponent>> pass = members_;
    for (const auto& r : pass) {
        // The copied list may hold components destroyed or disabled earlier in this same pass, so
        // each is checked again at its turn.
        AnimatedComponent* c = r.get();
        if (!c || !c->isActiveAndEnabled()) continue;
        const float dt = c->updateMode == AnimationUpdateMode::UnscaledTime ? t.unscaledDeltaTime : t.deltaTime;
        World::guard(*c, "animation", [&] { c->animate(dt); });
    }
    members_.erase(std::remove_if(members_.begin(), members_.end(), [](const Ref<AnimatedComponent>& m) { return !m; }),
                   members_.end());
}

}  // namespace zel
