/*
 * A collision passes a time gate, then a name filter, before every contact point gets its own
 * short-lived copy of the particle template.
 */
#include "props/CarRayControl.h"

#include "platform/physics/physics.h"
#include "platform/reflect/registry.h"
#include "platform/scene/templates.h"
#include "platform/time/time.h"

namespace zel {

void CarRayControl::onCollisionEnter(const Collision& c) {
    const float now = Time::timeSinceLevelLoad();
    // After a hit at 3.0, one at 3.5 is refused and one at 3.6 passes.
    if (!(now - lastHitSoundTime > 0.5f)) return;
    // Stamped before the checks below, so a hit on a "Finish" object also starts the half-second
    // wait.
    lastHitSoundTime = now;
    if (c.collider && c.collider->gameObject().name().find("Finish") != std::string::npos) return;
    if (!hitParticleTemplate) return;
    for (const ContactPoint& p : c.contacts) {
        GameObject& copy = Instantiate(*hitParticleTemplate, p.point, quat::identity());
        world().destroy(copy, 2.f);
    }
}

ZEL_COMPONENT(CarRayControl, "CarRayControl") {
    t.field("hitParticleTemplate", &CarRayControl::hitParticleTemplate);
    t.field("lastHitSoundTime", &CarRayControl::lastHitSoundTime);
}

}  // namespace zel
