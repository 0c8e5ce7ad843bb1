#pragma once
// Rigid bodies. Fields are read by the physics world at every step, so setting `mass`, `drag`,
// `isKinematic` or `constraints` takes effect at the next step (switching to kinematic in the
// middle of a flight stops the body where it is; it then follows its transform).
// Drag: velocity × (1 − drag × step) each step (angular likewise), clamped at zero.
#include "platform/core/component.h"
#include "platform/physics/physics_types.h"

class btRigidBody;

namespace zel {

class PhysicsWorld;

class Rigidbody : public Component {
public:
    ~Rigidbody() override;

    float mass = 1.f;
    float drag = 0.f;
    float angularDrag = 0.05f;
    bool useGravity = true;
    bool isKinematic = false;
    int constraints = FreezeNone;  // RigidbodyConstraints bits
    float maxAngularVelocity = 7.f;
    // Local offset of the centre of mass (rotation applied, not scale). Computed from the
    // colliders until set; ResetCenterOfMass goes back to the computed one.
    Vector3 centerOfMass{0.f};
    RigidbodyInterpolation interpolation = RigidbodyInterpolation::None;  // of the pose shown between steps
    CollisionDetectionMode collisionDetectionMode = CollisionDetectionMode::Discrete;

    void setCenterOfMass(const Vector3& c);
    void ResetCenterOfMass();

    Vector3 velocity() const;
    void setVelocity(const Vector3& v);
    Vector3 angularVelocity() const;  // radians per second, world axes
    void setAngularVelocity(const Vector3& w);

    void AddForce(const Vector3& f, ForceMode mode = ForceMode::Force);
    void AddRelativeForce(const Vector3& f, ForceMode mode = ForceMode::Force);
    void AddTorque(const Vector3& t, ForceMode mode = ForceMode::Force);
    void AddRelativeTorque(const Vector3& t, ForceMode mode = ForceMode::Force);
    void AddForceAtPosition(const Vector3& f, const Vector3& worldPoint, ForceMode mode = ForceMode::Force);

    Vector3 GetPointVelocity(const Vector3& worldPoint) const;
    Vector3 GetRelativePointVelocity(const Vector3& localPoint) const;
    Vector3 worldCenterOfMass() const;
    // The simulated pose (an interpolated body's transform shows one between steps).
    Vector3 position() const;
    Quaternion rotation() const;
    // Kinematic bodies move there during the next step (pushing what is in the way); dynamic
    // ones are placed there at the next step, keeping their velocity. Setting the transform of a
    // kinematic body moves it too: steps under a metre push like motion, longer jumps teleport.
    void MovePosition(const Vector3& p);
    void MoveRotation(const Quaternion& q);

    void Sleep();
    void WakeUp();
    bool IsSleeping() const;

    void onEnable() override;
    void onDisable() override;

private:
    friend class PhysicsWorld;
    friend class WheelCollider;
    PhysicsWorld* physics_ = nullptr;
    size_t physicsSlot_ = 0;  // its place in that world's list of rigid bodies
    btRigidBody* body_ = nullptr;
    void* bodyRec_ = nullptr;
    // Applied state (what the Bullet body currently has).
    float appliedMass_ = -1;
    bool appliedKinematic_ = false;
    bool appliedGravity_ = true;
    int appliedConstraints_ = -1;
    CollisionDetectionMode appliedCcd_ = CollisionDetectionMode::Discrete;
    Vector3 appliedCom_{0.f};
    bool comExplicit_ = false;
    bool comKnown_ = false;
    bool forceCompound_ = false;  // its centre of mass was moved: keep the shapes in a compound
    // Waiting for the next step.
    Vector3 force_{0.f}, torque_{0.f}, impulse_{0.f}, angImpulse_{0.f};
    Vector3 torqueAccel_{0.f}, angVelChange_{0.f};
    bool hasMove_ = false, hasRotMove_ = false;
    Vector3 movePos_{0.f};
    Quaternion moveRot_{1, 0, 0, 0};
    Vector3 pendingVel_{0.f}, pendingAngVel_{0.f};
    bool sleepRequest_ = false;
};

}  // namespace zel
