// The physics service's fixed step: rigid-body settings and shape changes carried to the bodies,
// poses from the transforms, pending forces and drag, the wheels, the Bullet step, poses back to
// the transforms, then the contact events; and between steps the interpolated poses shown.
#include "platform/physics/physics_internal.h"

#include <algorithm>
#include <cmath>

namespace zel {

using namespace phys;

void PhysicsWorld::Impl::applyCom(Rigidbody& rb, Body& b, const Vector3& com) {
    if (!b.compound) {
        rb.appliedCom_ = com;
        return;
    }
    auto* cmp = static_cast<btCompoundShape*>(b.top.get());
    const btVector3 delta = bt(com - rb.appliedCom_);
    for (int i = 0; i < cmp->getNumChildShapes(); ++i) {
        btTransform t = cmp->getChildTransform(i);
        t.setOrigin(t.getOrigin() - delta);
        cmp->updateChildTransform(i, t, false);
    }
    cmp->recalculateLocalAabb();
    btTransform w = b.rb->getWorldTransform();
    w.setOrigin(w.getOrigin() + w.getBasis() * delta);
    b.rb->setWorldTransform(w);
    b.rb->setInterpolationWorldTransform(w);
    rb.appliedCom_ = com;
    rb.appliedMass_ = -1;  // inertia follows
}

void PhysicsWorld::Impl::applySettings(Rigidbody& rb, Body& b) {
    btRigidBody& r = *b.rb;
    if (rb.centerOfMass != rb.appliedCom_) {
        rb.comExplicit_ = true;
        applyCom(rb, b, rb.centerOfMass);
    }
    if (rb.isKinematic != rb.appliedKinematic_) {
        // Switching in the middle of the simulation: out of the world, new flags and mass, back in.
        dyn->removeRigidBody(&r);
        r.setLinearVelocity(btVector3(0, 0, 0));
        r.setAngularVelocity(btVector3(0, 0, 0));
        if (rb.isKinematic) {
            r.setMassProps(0, btVector3(0, 0, 0));  // (this marks the body static; kinematic it is)
            r.setCollisionFlags((r.getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT) |
                                btCollisionObject::CF_KINEMATIC_OBJECT);
            r.setActivationState(DISABLE_DEACTIVATION);
            b.kind = BodyKind::Kinematic;
        } else {
            const float m = std::max(rb.mass, 1e-7f);
            btVector3 in(m * 0.1f, m * 0.1f, m * 0.1f);
            if (!b.parts.empty()) b.top->calculateLocalInertia(m, in);
            r.setMassProps(m, in);
            r.setCollisionFlags(r.getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT));
            r.updateInertiaTensor();
            b.kind = BodyKind::Dynamic;
            r.forceActivationState(ACTIVE_TAG);
            r.setDeactivationTime(0);
            rb.appliedMass_ = rb.mass;
        }
        r.setInterpolationWorldTransform(r.getWorldTransform());
        rb.appliedKinematic_ = rb.isKinematic;
        addBodyToWorld(b);
    }
    if (b.kind == BodyKind::Dynamic && rb.mass != rb.appliedMass_) {
        float m = std::max(rb.mass, 1e-7f);
        btVector3 in(m * 0.1f, m * 0.1f, m * 0.1f);
        if (!b.parts.empty()) b.top->calculateLocalInertia(m, in);
        r.setMassProps(m, in);
        r.updateInertiaTensor();
        if (!rb.useGravity) r.setGravity(btVector3(0, 0, 0));
        else r.setGravity(dyn->getGravity());
        rb.appliedMass_ = rb.mass;
    }
    if (rb.useGravity != rb.appliedGravity_) {
        if (rb.useGravity) {
            r.setFlags(r.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
            r.setGravity(dyn->getGravity());
        } else {
            r.setFlags(r.getFlags() | BT_DISABLE_WORLD_GRAVITY);
            r.setGravity(btVector3(0, 0, 0));
        }
        r.activate(true);
        rb.appliedGravity_ = rb.useGravity;
    }
    if (rb.constraints != rb.appliedConstraints_) {
        const int c = rb.constraints;
        r.setLinearFactor(btVector3((c & FreezePositionX) ? 0.f : 1.f, (c & FreezePositionY) ? 0.f : 1.f,
                                    (c & FreezePositionZ) ? 0.f : 1.f));
        r.setAngularFactor(btVector3((c & FreezeRotationX) ? 0.f : 1.f, (c & FreezeRotationY) ? 0.f : 1.f,
                                     (c & FreezeRotationZ) ? 0.f : 1.f));
        if (rb.appliedConstraints_ >= 0) r.activate(true);
        rb.appliedConstraints_ = c;
    }
    if (rb.collisionDetectionMode != rb.appliedCcd_) {
        if (rb.collisionDetectionMode == CollisionDetectionMode::Discrete) {
            r.setCcdMotionThreshold(0);
            r.setCcdSweptSphereRadius(0);
        } else {
            btVector3 lo, hi;
            b.top->getAabb(btTransform::getIdentity(), lo, hi);
            btVector3 ext = hi - lo;
            float smallest = std::max(0.01f, std::min({ext.x(), ext.y(), ext.z()}));
            r.setCcdMotionThreshold(smallest * 0.25f);
            r.setCcdSweptSphereRadius(smallest * 0.4f);
        }
        rb.appliedCcd_ = rb.collisionDetectionMode;
    }
}

void PhysicsWorld::Impl::syncPoses() {
    ridingTriggers.clear();
    for (auto& bp : bodies) {
        Body& b = *bp;
        btRigidBody& r = *b.rb;
        const Transform& t = b.go->transform();
        if (b.kind == BodyKind::Static || b.kind == BodyKind::Trigger) {
            if (b.kind == BodyKind::Trigger && b.owner) ridingTriggers.push_back(&b);
            // Most of the level never moves: the same pose as last step needs no comparing.
            const uint32_t serial = t.poseSerial();
            if (serial == b.poseSerial) continue;
            b.poseSerial = serial;
            Vector3 p = t.position();
            Quaternion q = t.rotation();
            if (samePose(p, q, b.lastPos, b.lastRot)) continue;
            btTransform w = bt(p + q * (b.offset * t.lossyScale()), q);
            r.setWorldTransform(w);
            r.setInterpolationWorldTransform(w);
            dyn->updateSingleAabb(&r);
            b.lastPos = p;
            b.lastRot = q;
            if (b.kind == BodyKind::Trigger && b.owner) b.movedThisStep = true;
            else wakeTriggers = true;
            continue;
        }
        Rigidbody& rb = *b.owner;
        const Vector3 com = rb.appliedCom_;
        Vector3 p = t.position();
        Quaternion q = t.rotation();
        bool teleport = !samePose(p, q, b.lastPos, b.lastRot);
        if (rb.hasMove_) p = rb.movePos_;
        if (rb.hasRotMove_) q = glm::normalize(rb.moveRot_);
        const bool moved = rb.hasMove_ || rb.hasRotMove_;
        rb.hasMove_ = rb.hasRotMove_ = false;
        btTransform w = bt(p + q * com, q);
        if (b.kind == BodyKind::Kinematic) {
            // Bullet derives the kinematic velocity from the previous pose; a transform set
            // directly is a teleport (no velocity), MovePosition a motion.
            if (teleport && !moved && vec::Distance(p, b.lastPos) > 1.f) {
                r.setWorldTransform(w);
                r.setInterpolationWorldTransform(w);
            } else if (teleport && !moved) {
                // Small steps of a transform moved by the game (platforms, animation) push like motion.
                r.setInterpolationWorldTransform(r.getWorldTransform());
                r.setWorldTransform(w);
            } else if (moved) {
                r.setInterpolationWorldTransform(r.getWorldTransform());
                r.setWorldTransform(w);
                b.go->transform().setPositionAndRotation(p, q);
            } else {
                r.setInterpolationWorldTransform(r.getWorldTransform());
            }
            // A mover that stands still this step rests: the physics skips its box and speed,
            // and what rests on it may rest too. It wakes what it touches when it moves again.
            if (teleport || moved) {
                r.forceActivationState(DISABLE_DEACTIVATION);
            } else if (r.getActivationState() != ISLAND_SLEEPING) {
                r.setLinearVelocity(btVector3(0, 0, 0));
                r.setAngularVelocity(btVector3(0, 0, 0));
                r.forceActivationState(ISLAND_SLEEPING);
            }
        } else if (teleport || moved) {
            r.setWorldTransform(w);
            r.setInterpolationWorldTransform(w);
            r.activate(true);
        }
        if (teleport || moved) dyn->updateSingleAabb(&r);
        if (b.kind == BodyKind::Kinematic && (teleport || moved)) {
            b.lastPos = t.position();
            b.lastRot = t.rotation();
        }
    }
    // A trigger riding on a rigid body rests while it stands still: the physics then skips its
    // box and its overlap tests with the static world (a bridge's zone lying on the road was
    // tested against the road's triangles at every step). Whatever moves or is awake still
    // meets it. It is awake for a step when it moved, and all of them when a body came into the
    // world or a static one moved: an overlap between two resting bodies is found only then.
    for (Body* bp : ridingTriggers) {
        Body& b = *bp;
        btRigidBody& r = *b.rb;
        if (wakeTriggers || b.movedThisStep) {
            if (r.getActivationState() != DISABLE_DEACTIVATION) r.forceActivationState(DISABLE_DEACTIVATION);
        } else if (r.getActivationState() != ISLAND_SLEEPING) {
            r.forceActivationState(ISLAND_SLEEPING);
        }
        b.movedThisStep = false;
    }
    wakeTriggers = false;
}

void PhysicsWorld::Impl::applyPending(Rigidbody& rb, Body& b, float dt) {
    btRigidBody& r = *b.rb;
    const bool any = rb.force_ != Vector3(0.f) || rb.torque_ != Vector3(0.f) || rb.impulse_ != Vector3(0.f) ||
                     rb.angImpulse_ != Vector3(0.f) || rb.torqueAccel_ != Vector3(0.f) || rb.angVelChange_ != Vector3(0.f);
    if (b.kind == BodyKind::Dynamic && any) {
        r.activate(true);
        // World inertia tensor from the local principal inertia.
        const btMatrix3x3& R = r.getWorldTransform().getBasis();
        btVector3 li = r.getLocalInertia();
        btMatrix3x3 I = R.scaled(li) * R.transpose();
        r.applyCentralForce(bt(rb.force_));
        r.applyTorque(bt(rb.torque_) + I * bt(rb.torqueAccel_));
        r.applyCentralImpulse(bt(rb.impulse_));
        r.applyTorqueImpulse(bt(rb.angImpulse_));
        if (rb.angVelChange_ != Vector3(0.f))
            r.setAngularVelocity(r.getAngularVelocity() + bt(rb.angVelChange_) * r.getAngularFactor());
    }
    rb.force_ = rb.torque_ = rb.impulse_ = rb.angImpulse_ = rb.torqueAccel_ = rb.angVelChange_ = Vector3(0.f);
    if (b.kind != BodyKind::Dynamic || !r.isActive()) return;
    const float lin = std::max(0.f, 1.f - rb.drag * dt);
    const float ang = std::max(0.f, 1.f - rb.angularDrag * dt);
    if (lin != 1.f) r.setLinearVelocity(r.getLinearVelocity() * lin);
    if (ang != 1.f) r.setAngularVelocity(r.getAngularVelocity() * ang);
}

void PhysicsWorld::Impl::writeBack() {
    for (Body* bp : dynamicBodies) {
        Body& b = *bp;
        btRigidBody& r = *b.rb;
        Rigidbody& rb = *b.owner;
        // Angular speed limit.
        btVector3 w = r.getAngularVelocity();
        const float maxW = std::max(0.f, rb.maxAngularVelocity);
        if (w.length2() > maxW * maxW) r.setAngularVelocity(w * (maxW / w.length()));
        Transform& tr = b.go->transform();
        // Where this step started, for the in-between poses.
        b.prevPos = tr.position();
        b.prevRot = tr.rotation();
        if (!r.isActive() && samePose(b.lastPos, b.lastRot, b.prevPos, b.prevRot)) continue;
        const btTransform& t = r.getWorldTransform();
        Quaternion q = glm::normalize(gq(t.getRotation()));
        Vector3 p = gv(t.getOrigin()) - q * rb.appliedCom_;
        tr.setPositionAndRotation(p, q);
        b.lastPos = tr.position();
        b.lastRot = tr.rotation();
    }
}

void PhysicsWorld::Impl::restoreSimulatedPoses() {
    for (auto& bp : bodies) {
        Body& b = *bp;
        if (!b.shown) continue;
        b.shown = false;
        Transform& tr = b.go->transform();
        // Moved by the game since it was shown: that pose stands (the step takes it as a teleport).
        if (!samePose(tr.position(), tr.rotation(), b.shownPos, b.shownRot)) continue;
        tr.setPositionAndRotation(b.lastPos, b.lastRot);
    }
}

void PhysicsWorld::Impl::showInterpolated(float alpha, float dt) {
    for (auto& bp : bodies) {
        Body& b = *bp;
        if (b.kind != BodyKind::Dynamic || !b.owner || !b.owner->isActiveAndEnabled()) {
            b.shown = false;
            continue;
        }
        const RigidbodyInterpolation mode = b.owner->interpolation;
        if (mode == RigidbodyInterpolation::None) continue;
        Transform& tr = b.go->transform();
        if (b.shown && !samePose(tr.position(), tr.rotation(), b.shownPos, b.shownRot)) {
            b.shown = false;  // moved by the game: left alone until the next step
            continue;
        }
        if (!b.shown && !samePose(tr.position(), tr.rotation(), b.lastPos, b.lastRot)) continue;
        Vector3 p;
        Quaternion q;
        if (mode == RigidbodyInterpolation::Interpolate) {
            p = b.prevPos + (b.lastPos - b.prevPos) * alpha;
            q = glm::normalize(glm::slerp(b.prevRot, b.lastRot, alpha));
        } else {
            const btRigidBody& r = *b.rb;
            const float ahead = alpha * dt;
            p = b.lastPos + gv(r.getLinearVelocity()) * ahead;
            const Vector3 w = gv(r.getAngularVelocity());
            const float angle = glm::length(w) * ahead;
            q = b.lastRot;
            if (angle > 1e-6f) q = glm::normalize(glm::angleAxis(angle, w / glm::length(w)) * b.lastRot);
            // The shown origin turns about the centre of mass, as the body does.
            const Vector3 com = b.owner->appliedCom_;
            p += b.lastRot * com - q * com;
        }
        tr.setPositionAndRotation(p, q);
        b.shown = true;
        b.shownPos = tr.position();
        b.shownRot = tr.rotation();
    }
}

void PhysicsWorld::onBeforePhysicsStep() {
    impl_->settle();
    impl_->restoreSimulatedPoses();
}

void PhysicsWorld::onPhysicsDone() {
    impl_->settle();
    const TimeState& t = world_.time();
    const float dt = t.fixedDeltaTime;
    const float alpha = dt > 0 ? static_cast<float>(std::clamp(t.fixedAccumulator / dt, 0.0, 1.0)) : 1.f;
    impl_->showInterpolated(alpha, dt);
}

void PhysicsWorld::onPhysicsStep() { step(world_.time().fixedDeltaTime); }

void PhysicsWorld::step(float dt) {
    Impl& m = *impl_;
    m.settle();
    m.restoreSimulatedPoses();
    if (m.layerVersion != Physics::layerMatrixVersion()) {
        m.layerVersion = Physics::layerMatrixVersion();
        for (auto& b : m.bodies) {
            m.dyn->removeRigidBody(b->rb.get());
            m.addBodyToWorld(*b);
        }
    }
    // A centre of mass moved off a single shape used directly: that body becomes a compound.
    for (Rigidbody* rb : m.rigidbodies) {
        Body* b = m.bodyOfRigidbody(*rb);
        if (b && !b->compound && !b->parts.empty() && rb->centerOfMass != rb->appliedCom_) {
            rb->forceCompound_ = true;
            rb->comExplicit_ = true;
            b->dirty = true;
            m.structureDirty = true;
        }
    }
    m.checkShapes();
    flush();
    for (Rigidbody* rb : m.rigidbodies) {
        if (Body* b = m.bodyOfRigidbody(*rb)) m.applySettings(*rb, *b);
    }
    m.syncPoses();
    for (Rigidbody* rb : m.rigidbodies) {
        if (Body* b = m.bodyOfRigidbody(*rb)) m.applyPending(*rb, *b, dt);
    }
    // Wheels: every suspension first, so that friction sees the body as all springs leave it.
    // Each wheel counts on the other wheels of its body to carry their share of a stop.
    for (WheelCollider* wi : m.wheels) {
        int share = 0;
        for (WheelCollider* wj : m.wheels) share += wj->rb_ == wi->rb_ ? 1 : 0;
        m.frictionShare.push_back(share);
    }
    for (size_t i = 0; i < m.wheels.size(); ++i) m.wheels[i]->step(dt, m.frictionShare[i]);
    m.frictionShare.clear();
    for (size_t i = 0; i < m.wheels.size(); ++i) {
        WheelCollider& wi = *m.wheels[i];
        if (!wi.pendingFriction_) continue;
        int share = 0;
        for (WheelCollider* wj : m.wheels) share += (wj->pendingFriction_ && wj->rb_ == wi.rb_) ? 1 : 0;
        m.frictionShare.push_back(share);
    }
    for (size_t i = 0, k = 0; i < m.wheels.size(); ++i) {
        if (m.wheels[i]->pendingFriction_) m.wheels[i]->applyFriction(dt, m.frictionShare[k++]);
    }
    m.frictionShare.clear();
    for (size_t i = 0; i < m.wheels.size(); ++i) m.wheels[i]->pushFriction();
    // No game code runs from here to the contact events: the bodies stay as they are.
    m.dynamicBodies.clear();
    for (auto& b : m.bodies)
        if (b->kind == BodyKind::Dynamic) m.dynamicBodies.push_back(b.get());
    for (Body* b : m.dynamicBodies) {
        b->preVel = gv(b->rb->getLinearVelocity());
        b->preAngVel = gv(b->rb->getAngularVelocity());
    }
    m.dyn->stepSimulation(dt, 0, dt);
    m.writeBack();
    // Queries until the next step see the moving bodies where they now are.
    for (Body* b : m.dynamicBodies)
        if (b->rb->isActive()) m.dyn->updateSingleAabb(b->rb.get());
    m.gatherAndDeliver(dt);
}

}  // namespace zel
