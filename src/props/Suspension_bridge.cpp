/*
 * start() gathers the bodies and the first matching trigger entry frees the inner ones; isTrigger
 * then makes later entries return early.
 */
#include "props/Suspension_bridge.h"

#include "platform/core/game_object.h"
#include "platform/physics/physics.h"
#include "platform/reflect/registry.h"

namespace zel {

void Suspension_bridge::start() {
    // Drops entries already in the list, which would shift the indices used on release.
    part.clear();
    for (Rigidbody* rb : gameObject().GetComponentsInChildren<Rigidbody>(true)) part.push_back(rb);
}

void Suspension_bridge::onTriggerEnter(Collider& other) {
    if (!other.gameObject().CompareTag("PlayerCollider") || isTrigger) return;
    isTrigger = true;
    const int n = static_cast<int>(part.size());
    // With n = 10, bodies 2 to 8 are freed; with n of 3 or less, none. The signed n keeps n - 2
    // from wrapping on an empty list.
    for (int i = 2; i <= n - 2; ++i) {
        if (Rigidbody* rb = part[static_cast<size_t>(i)].get()) {
            rb->isKinematic = false;
            rb->WakeUp();
        }
    }
}

ZEL_COMPONENT(Suspension_bridge, "Suspension_bridge") {
    t.field("part", &Suspension_bridge::part);
    t.field("isTrigger", &Suspension_bridge::isTrigger);
}

}  // namespace zel
