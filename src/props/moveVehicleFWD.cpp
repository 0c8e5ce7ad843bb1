/*
 * Pushes a body with the same world-space force on each physics step until it meets an object
 * tagged WorldBounds; collision and trigger events both end in reached(), which halts it once.
 */
#include "props/moveVehicleFWD.h"

#include "platform/physics/physics.h"
#include "platform/reflect/registry.h"

namespace zel {

void moveVehicleFWD::start() {
    rgb = gameObject().GetComponent<Rigidbody>();
    thisTransform = &transform();
}

void moveVehicleFWD::fixedUpdate() {
    if (!rgb) rgb = gameObject().GetComponent<Rigidbody>();  // enabled before its first frame ran
    if (!aimed_) {
        // Level in the horizontal plane: a van on a banked road still pushes across, not down.
        const Vector3 left = -transform().right();
        // With right = (0.8, 0.6, 0), flat is (-0.8, 0, 0) and push_ becomes (-1, 0, 0); a body
        // whose right axis is vertical keeps the default push_.
        const Vector3 flat(left.x, 0.f, left.z);
        if (glm::length(flat) > 1e-3f) push_ = vec::Normalized(flat);
        aimed_ = true;
    }
    if (rgb) rgb->AddForce(push_ * force_val, ForceMode::Force);
}

void moveVehicleFWD::reached(const GameObject& other) {
    if (stopped_ || !other.CompareTag("WorldBounds")) return;
    stopped_ = true;
    if (Rigidbody* rb = rgb ? rgb.get() : gameObject().GetComponent<Rigidbody>()) {
        rb->constraints = FreezeAll;
        rb->useGravity = false;
        rb->setVelocity(vec::zero);
        rb->setAngularVelocity(vec::zero);
    }
    if (enable_obj) enable_obj->SetActive(true);
    // Ends the pushing in fixedUpdate(); stopped_ is what then tells this state from a component
    // not yet enabled.
    setEnabled(false);
}

void moveVehicleFWD::onCollisionEnter(const Collision& c) {
    if (c.gameObject) reached(*c.gameObject);
}

void moveVehicleFWD::onTriggerEnter(Collider& other) { reached(other.gameObject()); }

ZEL_COMPONENT(moveVehicleFWD, "moveVehicleFWD") {
    t.field("rgb", &moveVehicleFWD::rgb);
    t.field("force_val", &moveVehicleFWD::force_val);
    t.field("enable_obj", &moveVehicleFWD::enable_obj);
}

}  // namespace zel
