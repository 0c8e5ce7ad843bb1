/*
 * Prepares looping animations once at start: each component fetches its own Animation and hands it
 * to loopClip() with a fixed clip name.
 */
#include "props/rolling_clips.h"

#include "platform/anim/animation.h"
#include "platform/core/game_object.h"
#include "platform/log/log.h"
#include "platform/reflect/registry.h"

namespace zel {

bool loopClip(Animation* ani, const char* clip, float speed) {
    if (!ani) return false;
    // Done for all clips and before the lookup, so they loop even when the named clip is missing.
    for (auto& s : ani->states()) s->wrapMode = WrapMode::Loop;
    AnimationState* st = ani->state(clip);
    if (!st) {
        log::warn("'{}': no animation clip '{}' to roll", ani->gameObject().name(), clip);
        return false;
    }
    st->speed = speed;
    return true;
}

void rolldown::start() {
    ani = gameObject().GetComponent<Animation>();
    // speed is read only here; later changes to it do not reach the clip.
    loopClip(ani.get(), "trunk_col2", speed);
}

void rollside::start() {
    ani = gameObject().GetComponent<Animation>();
    loopClip(ani.get(), "blade_col1", speed);
}

ZEL_COMPONENT(rolldown, "rolldown") {
    t.field("ani", &rolldown::ani);
    t.field("speed", &rolldown::speed);
}

ZEL_COMPONENT(rollside, "rollside") {
    t.field("ani", &rollside::ani);
    t.field("speed", &rollside::speed);
}

}  // namespace zel
