#pragma once
// Our own wheel: one ray cast per step along the strut, a spring-damper suspension, and tyre
// friction from two-segment slip curves. The model is described at the top of wheel_collider.cpp.
#include "platform/core/component.h"
#include "platform/physics/physics_types.h"

namespace zel {

class PhysicsWorld;

struct JointSpring {
    float spring = 35000.f;       // N/m
    float damper = 4500.f;        // N·s/m
    float targetPosition = 0.5f;  // 0 = fully extended, 1 = fully compressed
};

// Friction coefficient as a function of slip (m/s): (0,0) → extremum → asymptote, flat beyond,
// scaled by stiffness.
struct WheelFrictionCurve {
    float extremumSlip = 0.4f;
    float extremumValue = 1.f;
    float asymptoteSlip = 0.8f;
    float asymptoteValue = 0.5f;
    float stiffness = 1.f;
    float Evaluate(float slip) const;
};

struct WheelHit {
    Vector3 point{0.f};
    Vector3 normal{0.f};
    Vector3 forwardDir{0.f};
    Vector3 sidewaysDir{0.f};
    float force = 0;         // suspension force, N
    float forwardSlip = 0;   // wheel-surface speed minus ground speed along forwardDir, m/s
    float sidewaysSlip = 0;  // sliding speed along sidewaysDir, m/s
    Collider* collider = nullptr;
};

class WheelCollider final : public Component {
public:
    ~WheelCollider() override;

    float mass = 20.f;
    float radius = 0.5f;
    float wheelDampingRate = 0.25f;
    float suspensionDistance = 0.3f;
    float forceAppPointDistance = 0.f;
    Vector3 center{0.f};
    JointSpring suspensionSpring;
    WheelFrictionCurve forwardFriction;
    WheelFrictionCurve sidewaysFriction{0.2f, 1.f, 0.5f, 0.75f, 1.f};
    float motorTorque = 0;
    float brakeTorque = 0;
    float steerAngle = 0;  // degrees, about the wheel's up axis

    float rpm() const { return rpm_; }
    bool isGrounded() const { return grounded_; }
    bool GetGroundHit(WheelHit& hit) const;
    // Wheel centre and rotation (steer and spin included).
    void GetWorldPose(Vector3& pos, Quaternion& rot) const;
    // The body's mass carried by this wheel (the body's mass shared among its wheels).
    float sprungMass() const;
    Rigidbody* attachedRigidbody() const;

    void onEnable() override;
    void onDisable() override;

private:
    friend class PhysicsWorld;
    PhysicsWorld* physics_ = nullptr;
    Rigidbody* rb_ = nullptr;  // resolved by the physics world when its bodies change
    void step(float dt, int share);           // ray cast and suspension (every wheel first)
    void applyFriction(float dt, int share);  // then tyre friction and spin, from the same velocities
    void pushFriction();                      // then every friction impulse
    Vector3 frictionImpulse_{0.f}, frictionAt_{0.f}, strutUp_{0, 1, 0}, strutTopNow_{0.f};
    bool pendingFriction_ = false;
    float load_ = 0;
    bool grounded_ = false;
    WheelHit hit_;
    float rpm_ = 0;
    float omega_ = 0;       // spin, rad/s
    float spinAngle_ = 0;   // degrees
    float compression_ = 0; // metres
    float reach_ = 0;       // S + r − h of the last step (compression without the clamp)
    // Standing tyres hold where they stand: the strut top's place when the wheel came to rest.
    bool anchored_ = false;
    bool heldLast_ = false;  // the brake held the wheel still at the last step
    Vector3 anchor_{0.f};
};

}  // namespace zel
