/*
 * Activates upcoming_objects when a collider whose own object is tagged "Player" enters the
 * trigger; other tags, or an unset reference, leave the scene as it is.
 */
#include "props/environment_activator.h"

#include "platform/physics/physics.h"
#include "platform/reflect/registry.h"

namespace zel {

void environment_activator::onTriggerEnter(Collider& other) {
    if (other.gameObject().CompareTag("Player") && upcoming_objects) upcoming_objects->SetActive(true);
}

ZEL_COMPONENT(environment_activator, "environment_activator") {
    t.field("disable_objects", &environment_activator::disable_objects);
    t.field("upcoming_objects", &environment_activator::upcoming_objects);
}

}  // namespace zel
