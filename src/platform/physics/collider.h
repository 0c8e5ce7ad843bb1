#pragma once
// Colliders: the shapes the physics world simulates. All colliders of an object and of its
// children below one Rigidbody form that body's compound shape (child poses respected); a
// collider without a Rigidbody above it is static and follows its transform. A trigger reports
// overlaps (onTriggerEnter/Exit) instead of colliding.
#include "platform/core/component.h"
#include "platform/physics/physic_material.h"
#include "platform/physics/physics_types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zel {

class PhysicsWorld;
class Rigidbody;

class Collider : public Component {
public:
    ~Collider() override;

    bool isTrigger = false;
    // The material as assigned (shared with every other holder).
    PhysicMaterialPtr sharedMaterial;

    // This collider's own material: the first read makes a copy named "<name> (Instance)"
    // (from the default material when none is assigned) and assigns it.
    PhysicMaterialPtr material();
    void setMaterial(PhysicMaterialPtr m) { sharedMaterial = std::move(m); }

    // The rigid body this collider belongs to (on its object or the nearest parent), or null.
    Rigidbody* attachedRigidbody() const;
    // World-space box around the collider.
    virtual ColliderBounds bounds() const;

    // Point on the collider closest to `p` (p itself when inside), world space.
    Vector3 ClosestPoint(const Vector3& p) const;

    void onEnable() override;
    void onDisable() override;

    // Shape description in the collider's local frame (center applied), for the physics world.
    enum class Kind { Box, Sphere, Capsule, Mesh };
    virtual Kind kind() const = 0;

protected:
    friend class PhysicsWorld;
    friend class WheelCollider;
    PhysicsWorld* physics_ = nullptr;  // set while registered
    size_t physicsSlot_ = 0;           // its place in that world's list of colliders
    Rigidbody* rb_ = nullptr;          // attached rigid body, resolved with the bodies
    void* body_ = nullptr;             // the physics world's body holding this collider
    int part_ = -1;                    // child index in that body's compound, -1 for a single shape
    bool ownMaterial_ = false;
};

class BoxCollider : public Collider {
public:
    Vector3 center{0.f};
    Vector3 size{1.f};
    Kind kind() const override { return Kind::Box; }
};

class SphereCollider : public Collider {
public:
    Vector3 center{0.f};
    float radius = 0.5f;
    Kind kind() const override { return Kind::Sphere; }
};

class CapsuleCollider : public Collider {
public:
    Vector3 center{0.f};
    float radius = 0.5f;
    float height = 2.f;
    int direction = 1;  // axis of the capsule: 0 = X, 1 = Y, 2 = Z
    Kind kind() const override { return Kind::Capsule; }
};

// A mesh given inline (`vertices`, `triangles`: three indices per triangle) or by the name of a
// built-in primitive: "box" (unit cube), "ramp" (unit wedge rising along +Z), "plane" (10 x 10
// in XZ). Convex meshes use the hull of their vertices and may be dynamic; triangle meshes are
// static only (under a non-kinematic Rigidbody they are left out, with a warning).
class MeshCollider : public Collider {
public:
    bool convex = false;
    std::string primitive;
    std::vector<Vector3> vertices;
    std::vector<int> triangles;

    Kind kind() const override { return Kind::Mesh; }
    // The mesh used: the inline data, else the primitive's (empty when neither is usable).
    void resolvedMesh(std::vector<Vector3>& verts, std::vector<int>& tris) const;
};

}  // namespace zel
