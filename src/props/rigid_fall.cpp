/*
 * Holds a block until the player's car touches it, then lets physics drop it. fixedUpdate()
 * watches the wheels and onCollisionStay() the bodywork; both go through fall_obj(), which sets
 * released_ and so ends the wheel checks until reset_transform() re-arms them.
 */
#include "props/rigid_fall.h"

#include "platform/core/game_object.h"
#include "platform/log/log.h"
#include "platform/physics/physics.h"
#include "platform/core/world.h"
#include "platform/reflect/registry.h"
#include "platform/time/time.h"

namespace zel {

void rigid_fall::fixedUpdate() {
    if (released_) return;
    // The start value of -1000 makes the first search immediate (0 + 1000 >= 30); after a miss the
    // next one waits 30 frames, so the world is not searched on each step.
    if (!player_ && Time::frameCount() - lookedForPlayer_ >= 30) {
        lookedForPlayer_ = Time::frameCount();
        player_ = world().findWithTag("Player");
    }
    if (!player_) return;
    // The wheels are looked up again twice a second, not every step (a car keeps its wheels),
    // and at every step while none were found.
    if (wheels_.empty() || Time::frameCount() - lookedForWheels_ >= 30) {
        lookedForWheels_ = Time::frameCount();
        wheels_.clear();
        for (WheelCollider* w : player_->GetComponentsInChildren<WheelCollider>()) wheels_.emplace_back(w);
    }
    WheelHit hit;
    for (const Ref<WheelCollider>& ref : wheels_) {
        WheelCollider* w = ref.get();
        // The list can be some 30 frames old, so a wheel may have gone since.
        if (!w || w->isDestroyed() || !w->gameObject().activeInHierarchy()) continue;
        if (w->GetGroundHit(hit) && hit.collider && &hit.collider->gameObject() == &gameObject()) {
            fall_obj();
            return;
        }
    }
}

void rigid_fall::onCollisionStay(const Collision& c) {
    log::debug("coll");
    if (c.gameObject && c.gameObject->CompareTag("Player")) fall_obj();
}

void rigid_fall::onCollisionExit(const Collision& c) {
    (void)(c.gameObject && c.gameObject->CompareTag("Player"));
}

void rigid_fall::fall_obj() {
    auto* rb = gameObject().GetComponent<Rigidbody>();
    // Without a Rigidbody released_ stays false, so the block is not reported as fallen.
    if (!rb) return;
    rb->useGravity = true;
    rb->constraints = FreezeNone;
    rb->WakeUp();
    released_ = true;
}

void rigid_fall::freez_rig() {
    if (auto* rb = gameObject().GetComponent<Rigidbody>()) rb->constraints = FreezeAll;
}

void rigid_fall::reset_transform() {
    if (auto* rb = gameObject().GetComponent<Rigidbody>()) {
        rb->useGravity = false;
        // A frozen block keeps no speed from its fall.
        rb->setVelocity(vec::zero);
        rb->setAngularVelocity(vec::zero);
    }
    transform().setLocalPosition({x, y, z});
    transform().setLocalRotation(quat::identity());
    freez_rig();
    // Armed again: a car wheel still standing on the block releases it at the next check.
    released_ = false;
}

ZEL_COMPONENT(rigid_fall, "rigid_fall") {
    t.field("x", &rigid_fall::x);
    t.field("y", &rigid_fall::y);
    t.field("z", &rigid_fall::z);
    t.method("fall_obj", &rigid_fall::fall_obj);
    t.method("freez_rig", &rigid_fall::freez_rig);
    t.method("reset_transform", &rigid_fall::reset_transform);
}

}  // namespace zel
