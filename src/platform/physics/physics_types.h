#pragma once
// Plain types shared by the physics components and queries: force modes, constraint flags,
// contact points, collisions and ray-cast hits.
#include "platform/math/math.h"

#include <cstdint>
#include <vector>

namespace zel {

class Collider;
class Rigidbody;
class GameObject;
class Transform;

enum class ForceMode : int {
    Force = 0,           // newtons, applied over the step (mass-dependent)
    Acceleration = 5,    // m/s², applied over the step (mass-independent)
    Impulse = 1,         // N·s, applied at once (mass-dependent)
    VelocityChange = 2,  // m/s, applied at once (mass-independent)
};

// Bit flags of Rigidbody::constraints.
enum RigidbodyConstraints : int {
    FreezeNone = 0,
    FreezePositionX = 1 << 1,
    FreezePositionY = 1 << 2,
    FreezePositionZ = 1 << 3,
    FreezeRotationX = 1 << 4,
    FreezeRotationY = 1 << 5,
    FreezeRotationZ = 1 << 6,
    FreezePosition = FreezePositionX | FreezePositionY | FreezePositionZ,
    FreezeRotation = FreezeRotationX | FreezeRotationY | FreezeRotationZ,
    FreezeAll = FreezePosition | FreezeRotation,
};

enum class CollisionDetectionMode : int { Discrete = 0, Continuous = 1, ContinuousDynamic = 2, ContinuousSpeculative = 3 };
enum class RigidbodyInterpolation : int { None = 0, Interpolate = 1, Extrapolate = 2 };
// Whether a query reports trigger colliders. UseGlobal follows Physics::queriesHitTriggers.
enum class QueryTriggerInteraction : int { UseGlobal = 0, Ignore = 1, Collide = 2 };

// Axis-aligned box in world space.
struct ColliderBounds {
    Vector3 center{0.f};
    Vector3 extents{0.f};  // half the size
    Vector3 min() const { return center - extents; }
    Vector3 max() const { return center + extents; }
    Vector3 size() const { return extents * 2.f; }
    bool Contains(const Vector3& p) const {
        Vector3 lo = min(), hi = max();
        return p.x >= lo.x && p.y >= lo.y && p.z >= lo.z && p.x <= hi.x && p.y <= hi.y && p.z <= hi.z;
    }
};

struct ContactPoint {
    Vector3 point{0.f};
    Vector3 normal{0.f};  // from the other collider towards this one
    Collider* thisCollider = nullptr;
    Collider* otherCollider = nullptr;
    float separation = 0;  // negative while penetrating
};

// What a collision callback receives; every pointer describes the OTHER party.
struct Collision {
    Collider* collider = nullptr;
    Rigidbody* rigidbody = nullptr;    // the other collider's rigid body (null for a static collider)
    GameObject* gameObject = nullptr;  // the rigid body's object, else the collider's
    Transform* transform = nullptr;
    std::vector<ContactPoint> contacts;
    // Velocity of the other party minus this party's, taken just before the step that made the
    // contact (so an impact reports its full speed).
    Vector3 relativeVelocity{0.f};
    // Total impulse the solver applied on this party during the step.
    Vector3 impulse{0.f};
};

struct RaycastHit {
    Vector3 point{0.f};
    Vector3 normal{0.f};
    float distance = 0;
    Collider* collider = nullptr;
    Rigidbody* rigidbody = nullptr;
    Transform* transform = nullptr;  // the rigid body's transform, else the collider's
};

}  // namespace zel
