#pragma once
// The world's animation service: once a frame (step 6, after late update) it advances and samples
// every live Animation and Animator, by the scaled frame delta (a time scale of 0 freezes them) or,
// for components whose updateMode is UnscaledTime, by the unscaled delta.
#include "platform/core/component.h"
#include "platform/core/world.h"
#include "platform/reflect/field_traits.h"

#include <vector>

namespace zel {

enum class AnimationUpdateMode {
    Normal = 0,        // game time: follows the time scale
    UnscaledTime = 1,  // keeps running while the game is paused (menus, splash screens)
};

// Written as "Normal" or "UnscaledTime" (or 0 / 1).
template <>
struct FieldTraits<AnimationUpdateMode> {
    static const char* name() { return "animation update mode"; }
    static void read(AnimationUpdateMode& v, const nlohmann::json& j, ReadContext&);
    static nlohmann::json write(const AnimationUpdateMode& v, WriteContext&) {
        return v == AnimationUpdateMode::UnscaledTime ? "UnscaledTime" : "Normal";
    }
    static void remap(AnimationUpdateMode&, const RemapFn&) {}
};

// Base of the components the AnimationSystem drives. A component takes part while it is enabled
// on an active object; disabling it pauses its animation where it is.
class AnimatedComponent : public Component {
public:
    AnimationUpdateMode updateMode = AnimationUpdateMode::Normal;

    void onEnable() override;
    void onDisable() override;

    // Advances by `dt` seconds (already chosen by updateMode), applies the pose, fires events.
    virtual void animate(float dt) = 0;

protected:
    // Between onEnable and onDisable.
    bool animationLive() const { return animationLive_; }

private:
    bool animationLive_ = false;
};

class AnimationSystem : public WorldService {
public:
    explicit AnimationSystem(World& world) : world_(world) {}

    void onLateFrame() override;

    void add(AnimatedComponent& c);
    void remove(AnimatedComponent& c);
    // Components currently taking part.
    size_t size() const;

private:
    World& world_;
    std::vector<Ref<AnimatedComponent>> members_;
};

}  // namespace zel
