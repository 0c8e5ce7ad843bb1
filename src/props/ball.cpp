/*
 * Contacts and overlaps both end in reached(), which deactivates the ball's whole object when the
 * other one is tagged "WorldBounds".
 */
#include "props/ball.h"

#include "platform/core/game_object.h"
#include "platform/physics/physics.h"
#include "platform/reflect/registry.h"

namespace zel {

void ball::reached(const GameObject& other) {
    if (other.CompareTag("WorldBounds")) gameObject().SetActive(false);
}

void ball::onCollisionEnter(const Collision& c) {
    // A collision that carries no object is ignored.
    if (c.gameObject) reached(*c.gameObject);
}

void ball::onTriggerEnter(Collider& other) { reached(other.gameObject()); }

ZEL_COMPONENT(ball, "ball") {}

}  // namespace zel
