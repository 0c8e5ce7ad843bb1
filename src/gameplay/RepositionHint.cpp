/*
 * Times how long the gas is held with the car nearly still, and turns that time into the scale of
 * the object it sits on. Every update recomputes the timer first, so `pulsing()` reads this
 * frame's value.
 */
#include "gameplay/RepositionHint.h"

#include "gameplay/Game_Manager.h"
#include "platform/app/report.h"
#include "platform/math/math.h"
#include "platform/physics/rigidbody.h"
#include "platform/reflect/registry.h"
#include "platform/time/time.h"
#include "vehicle/TorqCarControllerV2.h"

#include <cmath>

namespace zel {

ZEL_COMPONENT(RepositionHint, "RepositionHint") {
    t.field("after", &RepositionHint::after);
    t.field("period", &RepositionHint::period);
    t.field("swell", &RepositionHint::swell);
}

void RepositionHint::update() {
    const float dt = Time::unscaledDeltaTime();
    Game_Manager* gm = Game_Manager::instance.get();
    TorqCarControllerV2* car = gm ? gm->carController() : nullptr;
    const Rigidbody* body = car ? car->rigid.get() : nullptr;
    const bool pressingOn = gm && gm->current_Status == Game_Manager::Game_Play && body && !body->isKinematic &&
                            car->gasInput > 0.3f && glm::length(body->velocity()) < 1.f;
    // One frame that fails the test restarts the count from zero.
    stuck_ = pressingOn ? stuck_ + dt : 0.f;
    // One beat: swells and comes back; let go, it eases back to its size.
    float scale = 1.f;
    if (pulsing()) {
        beat_ += dt / std::max(0.05f, period);
        // The cosine makes a beat start and end at normal size: at `beat_` 0.5 and swell 0.18 the
        // scale peaks at 1.18.
        scale = 1.f + swell * 0.5f * (1.f - std::cos(2.f * mathf::PI * beat_));
    } else {
        beat_ = 0;
        const float now = transform().localScale().x;
        // The cap stops frames longer than 0.1 s from overshooting; at 0.02 s a fifth of the gap
        // closes.
        scale = now + (1.f - now) * std::min(1.f, 10.f * dt);
    }
    transform().setLocalScale({scale, scale, 1.f});
}

// Whether the level's reposition button pulses now.
ZEL_REPORT_SECTION("reposition_hint") {
    const RepositionHint* h = world.findObjectOfType<RepositionHint>();
    if (!h) return std::nullopt;
    return nlohmann::json{{"pulsing", h->pulsing()}};
}

}  // namespace zel
