/*
 * Moves the camera towards a spot behind the car and turns it to look at a point just above the
 * car's origin, all in lateUpdate.
 */
#include "gameplay/PlainFollowCamera.h"

#include "gameplay/Game_Manager.h"
#include "platform/core/world.h"
#include "platform/reflect/registry.h"
#include "platform/time/time.h"

#include <cmath>

namespace zel {

ZEL_COMPONENT(PlainFollowCamera, "PlainFollowCamera") {
    t.field("distance", &PlainFollowCamera::distance);
    t.field("height", &PlainFollowCamera::height);
    t.field("lookHeight", &PlainFollowCamera::lookHeight);
    t.field("stiffness", &PlainFollowCamera::stiffness);
}

void PlainFollowCamera::lateUpdate() {
    GameObject* target = nullptr;
    // The level controller's car counts only while it is active; otherwise an object tagged
    // "Player" is followed.
    if (Game_Manager* gm = Game_Manager::instance.get(); gm && gm->current_car && gm->current_car->activeInHierarchy())
        target = gm->current_car.get();
    if (!target) target = world().findWithTag("Player");
    if (!target) return;
    Transform& t = target->transform();
    Vector3 flat = t.forward();
    flat.y = 0;
    // A car pointing straight up or down has no level heading to normalise, so +z is used.
    flat = glm::length(flat) > 1e-3f ? glm::normalize(flat) : Vector3(0, 0, 1);
    Vector3 wanted = t.position() - flat * distance + Vector3(0, height, 0);
    Vector3 at = transform().position();
    // The exponential keeps the easing the same at any frame rate: with stiffness 5, a 0.02 s step
    // covers about 9.5% of the gap, and two of them equal one 0.04 s step.
    float k = 1.f - std::exp(-stiffness * Time::deltaTime());
    Vector3 next = glm::distance(at, wanted) > 40.f ? wanted : at + (wanted - at) * k;
    transform().setPosition(next);
    Vector3 look = t.position() + Vector3(0, lookHeight, 0) - next;
    if (glm::length(look) > 1e-3f) transform().setRotation(quat::LookRotation(look));
}

}  // namespace zel
