/*
 * Front end of a rigid body over its Bullet body: it registers with the world's PhysicsWorld when
 * enabled and leaves it when disabled. Velocity calls go straight to a dynamic Bullet body, or
 * into pending values when there is none or the body is kinematic. Forces, torques and moves are
 * not applied here; they are summed or stored in members that PhysicsWorld, a friend, can read.
 * The last part registers the fields and methods for reflection.
 */
#include "platform/physics/rigidbody.h"

#include "platform/core/world.h"
#include "platform/physics/physics_internal.h"
#include "platform/reflect/registry.h"

#include <cmath>

namespace zel {

using namespace phys;

Rigidbody::~Rigidbody() {
    if (physics_) physics_->forgetRigidbody(*this);
}

void Rigidbody::onEnable() { gameObject().world().service<PhysicsWorld>().addRigidbody(*this); }

void Rigidbody::onDisable() {
    if (physics_) physics_->removeRigidbody(*this);
}

void Rigidbody::setCenterOfMass(const Vector3& c) {
    centerOfMass = c;
    comExplicit_ = true;
}

void Rigidbody::ResetCenterOfMass() {
    comExplicit_ = false;
    // The local copy keeps the world reachable for the re-add, whatever forgetRigidbody does to
    // physics_.
    if (PhysicsWorld* p = physics_) {
        // Rebuilt at once with the computed centre (velocities kept).
        p->forgetRigidbody(*this);
        p->addRigidbody(*this);
        p->flush();
    }
}

// A kinematic body reads as zero even if setVelocity has stored a pending value; that value is
// returned only while no Bullet body exists.
Vector3 Rigidbody::velocity() const { return body_ && !isKinematic ? gv(body_->getLinearVelocity()) : (body_ ? Vector3(0.f) : pendingVel_); }

void Rigidbody::setVelocity(const Vector3& v) {
    if (body_ && !isKinematic) {
        // The linear factor masks frozen axes: with factor (1, 0, 1), a velocity of (2, 3, 0)
        // becomes (2, 0, 0). Setting zero does not wake a sleeping body.
        body_->setLinearVelocity(bt(v) * body_->getLinearFactor());
        if (v != Vector3(0.f)) body_->activate(true);
    } else {
        pendingVel_ = v;
    }
}

Vector3 Rigidbody::angularVelocity() const {
    return body_ && !isKinematic ? gv(body_->getAngularVelocity()) : (body_ ? Vector3(0.f) : pendingAngVel_);
}

void Rigidbody::setAngularVelocity(const Vector3& w) {
    Vector3 c = w;
    // A negative maximum counts as zero, since scaling by it would reverse the spin. With the
    // default 7, (0, 14, 0) is cut to (0, 7, 0), direction kept.
    const float m = std::max(0.f, maxAngularVelocity);
    if (vec::SqrMagnitude(c) > m * m) c = vec::Normalized(c) * m;
    if (body_ && !isKinematic) {
        body_->setAngularVelocity(bt(c) * body_->getAngularFactor());
        if (c != Vector3(0.f)) body_->activate(true);
    } else {
        pendingAngVel_ = c;
    }
}

// Mass is read at the call, so changing it later does not rescale what is already summed. With
// mass 2, an acceleration of (0, 3, 0) adds (0, 6, 0) to force_.
void Rigidbody::AddForce(const Vector3& f, ForceMode mode) {
    switch (mode) {
        case ForceMode::Force: force_ += f; break;
        case ForceMode::Acceleration: force_ += f * mass; break;
        case ForceMode::Impulse: impulse_ += f; break;
        case ForceMode::VelocityChange: impulse_ += f * mass; break;
    }
}

void Rigidbody::AddRelativeForce(const Vector3& f, ForceMode mode) { AddForce(rotation() * f, mode); }

// The two mass-independent modes keep sums of their own, because turning them into torques would
// need the inertia tensor rather than a plain factor.
void Rigidbody::AddTorque(const Vector3& t, ForceMode mode) {
    switch (mode) {
        case ForceMode::Force: torque_ += t; break;
        case ForceMode::Acceleration: torqueAccel_ += t; break;
        case ForceMode::Impulse: angImpulse_ += t; break;
        case ForceMode::VelocityChange: angVelChange_ += t; break;
    }
}

void Rigidbody::AddRelativeTorque(const Vector3& t, ForceMode mode) { AddTorque(rotation() * t, mode); }

void Rigidbody::AddForceAtPosition(const Vector3& f, const Vector3& worldPoint, ForceMode mode) {
    AddForce(f, mode);
    const Vector3 arm = worldPoint - worldCenterOfMass();
    // Uses the unscaled f, as AddForce scales only its own share; the mass therefore enters once
    // in the cases below. An arm of (1, 0, 0) and f of (0, 2, 0) give (0, 0, 2).
    const Vector3 tq = glm::cross(arm, f);
    switch (mode) {
        case ForceMode::Force: torque_ += tq; break;
        case ForceMode::Impulse: angImpulse_ += tq; break;
        // Mass-independent modes: the torque the same push would give a body of this mass.
        case ForceMode::Acceleration: torque_ += tq * mass; break;
        case ForceMode::VelocityChange: angImpulse_ += tq * mass; break;
    }
}

Vector3 Rigidbody::worldCenterOfMass() const {
    return transform().position() + transform().rotation() * (comKnown_ ? appliedCom_ : centerOfMass);
}

Vector3 Rigidbody::GetPointVelocity(const Vector3& worldPoint) const {
    // Spin (0, 0, 2) at an arm of (1, 0, 0) adds (0, 2, 0) to the linear velocity.
    return velocity() + glm::cross(angularVelocity(), worldPoint - worldCenterOfMass());
}

Vector3 Rigidbody::GetRelativePointVelocity(const Vector3& localPoint) const {
    return GetPointVelocity(transform().TransformPoint(localPoint));
}

// The transform holds the body's pose after every step (and any teleport made since).
// The simulated pose, also while the transform shows an interpolated one.
Vector3 Rigidbody::position() const {
    const auto* b = static_cast<const phys::Body*>(bodyRec_);
    return b && b->shown ? b->lastPos : transform().position();
}
Quaternion Rigidbody::rotation() const {
    const auto* b = static_cast<const phys::Body*>(bodyRec_);
    return b && b->shown ? b->lastRot : transform().rotation();
}

void Rigidbody::MovePosition(const Vector3& p) {
    movePos_ = p;
    hasMove_ = true;
    // Fills in the current rotation so a position-only move does not turn the body, but leaves a
    // rotation already requested alone. MoveRotation mirrors this, so the two may be called in
    // either order.
    if (!hasRotMove_) moveRot_ = rotation();
}

void Rigidbody::MoveRotation(const Quaternion& q) {
    moveRot_ = q;
    hasRotMove_ = true;
    if (!hasMove_) movePos_ = position();
}

void Rigidbody::Sleep() {
    if (!body_) {
        sleepRequest_ = true;
        return;
    }
    body_->setLinearVelocity(btVector3(0, 0, 0));
    body_->setAngularVelocity(btVector3(0, 0, 0));
    // A kinematic body only loses its velocities and is not put into the sleeping state.
    if (!isKinematic) body_->setActivationState(ISLAND_SLEEPING);
}

void Rigidbody::WakeUp() {
    // Also cancels a Sleep made before the body existed.
    sleepRequest_ = false;
    if (body_ && !isKinematic) body_->activate(true);
}

bool Rigidbody::IsSleeping() const {
    if (!body_) return sleepRequest_;
    return !isKinematic && body_->getActivationState() == ISLAND_SLEEPING;
}

ZEL_COMPONENT(Rigidbody, "Rigidbody") {
    t.field("mass", &Rigidbody::mass).range(1e-3, 1e7);
    t.field("drag", &Rigidbody::drag);
    t.field("angularDrag", &Rigidbody::angularDrag);
    t.field("useGravity", &Rigidbody::useGravity);
    t.field("isKinematic", &Rigidbody::isKinematic);
    t.field("constraints", &Rigidbody::constraints);
    t.field("maxAngularVelocity", &Rigidbody::maxAngularVelocity);
    t.field("centerOfMass", &Rigidbody::centerOfMass);
    // A body balanced about a point far outside itself is no body the solver can keep steady.
    t.check([](const Rigidbody& r) {
        const Vector3& c = r.centerOfMass;
        // Tested per axis, either sign: 100 passes, 100.5 throws.
        if (std::fabs(c.x) > 100.f || std::fabs(c.y) > 100.f || std::fabs(c.z) > 100.f)
            throw FieldError("centerOfMass: more than 100 m from the body's origin");
    });
    t.field("interpolation", &Rigidbody::interpolation);
    t.field("collisionDetectionMode", &Rigidbody::collisionDetectionMode);
    t.method("Sleep", &Rigidbody::Sleep);
    t.method("WakeUp", &Rigidbody::WakeUp);
    t.method("ResetCenterOfMass", &Rigidbody::ResetCenterOfMass);
}

}  // namespace zel
