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
#include <utility>
#include <vector>

namespace zel {

class PhysicsWorld;
class Rigidbody;
template <typename T>
struct TypeBuilder;

// Every number that shapes a collider is set through its setter (or by the reflection, which
// reports its writes): the physics world then compares shapes with the ones it built only after
// an edit, instead of reading every collider at every step.
class Collider : public Component {
public:
    ~Collider() override;

    bool isTrigger() const { return isTrigger_; }
    void setIsTrigger(bool trigger) { edited(isTrigger_, trigger); }
    // The material as assigned (shared with every other holder).
    const PhysicMaterialPtr& sharedMaterial() const { return sharedMaterial_; }
    void setMaterial(PhysicMaterialPtr m) { edited(sharedMaterial_, std::move(m)); }

    // This collider's own material: the first read makes a copy named "<name> (Instance)"
    // (from the default material when none is assigned) and assigns it.
    PhysicMaterialPtr material();

    // The rigid body this collider belongs to (on its object or the nearest parent), or null.
    Rigidbody* attachedRigidbody() const;
    // World-space box around the collider.
    virtual ColliderBounds bounds() const;

    // Point on the collider closest to `p` (p itself when inside), world space.
    Vector3 ClosestPoint(const Vector3& p) const;

    void onEnable() override;
    void onDisable() override;
    // The reflection set one of the fields (a scene file, a template's copy, an animation).
    void fieldWritten() { shapeEdited(); }

    // Shape description in the collider's local frame (center applied), for the physics world.
    enum class Kind { Box, Sphere, Capsule, Mesh };
    virtual Kind kind() const = 0;

protected:
    friend class PhysicsWorld;
    friend class WheelCollider;
    // Tells the physics world this collider changed (it compares the shape at its next step).
    void shapeEdited();
    // Sets one of the fields above and tells.
    template <typename V, typename A>
    void edited(V& field, A&& value) {
        field = std::forward<A>(value);
        shapeEdited();
    }
    // The fields every kind registers (see collider.cpp).
    template <typename T>
    static void describeBase(TypeBuilder<T>& t);

    bool isTrigger_ = false;
    PhysicMaterialPtr sharedMaterial_;
    PhysicsWorld* physics_ = nullptr;  // set while registered
    size_t physicsSlot_ = 0;           // its place in that world's list of colliders
    Rigidbody* rb_ = nullptr;          // attached rigid body, resolved with the bodies
    void* body_ = nullptr;             // the physics world's body holding this collider
    int part_ = -1;                    // child index in that body's compound, -1 for a single shape
    bool ownMaterial_ = false;
};

class BoxCollider : public Collider {
public:
    const Vector3& center() const { return center_; }
    void setCenter(const Vector3& c) { edited(center_, c); }
    const Vector3& size() const { return size_; }
    void setSize(const Vector3& s) { edited(size_, s); }
    Kind kind() const override { return Kind::Box; }
    static void describe(TypeBuilder<BoxCollider>& t);

private:
    Vector3 center_{0.f};
    Vector3 size_{1.f};
};

class SphereCollider : public Collider {
public:
    const Vector3& center() const { return center_; }
    void setCenter(const Vector3& c) { edited(center_, c); }
    float radius() const { return radius_; }
    void setRadius(float r) { edited(radius_, r); }
    Kind kind() const override { return Kind::Sphere; }
    static void describe(TypeBuilder<SphereCollider>& t);

private:
    Vector3 center_{0.f};
    float radius_ = 0.5f;
};

class CapsuleCollider : public Collider {
public:
    const Vector3& center() const { return center_; }
    void setCenter(const Vector3& c) { edited(center_, c); }
    float radius() const { return radius_; }
    void setRadius(float r) { edited(radius_, r); }
    float height() const { return height_; }
    void setHeight(float h) { edited(height_, h); }
    // Axis of the capsule: 0 = X, 1 = Y, 2 = Z.
    int direction() const { return direction_; }
    void setDirection(int d) { edited(direction_, d); }
    Kind kind() const override { return Kind::Capsule; }
    static void describe(TypeBuilder<CapsuleCollider>& t);

private:
    Vector3 center_{0.f};
    float radius_ = 0.5f;
    float height_ = 2.f;
    int direction_ = 1;
};

// A mesh given inline (`vertices`, `triangles`: three indices per triangle) or by the name of a
// built-in primitive: "box" (unit cube), "ramp" (unit wedge rising along +Z), "plane" (10 x 10
// in XZ). Convex meshes use the hull of their vertices and may be dynamic; triangle meshes are
// static only (under a non-kinematic Rigidbody they are left out, with a warning).
class MeshCollider : public Collider {
public:
    bool convex() const { return convex_; }
    void setConvex(bool c) { edited(convex_, c); }
    const std::string& primitive() const { return primitive_; }
    void setPrimitive(std::string p) {
        primitive_ = std::move(p);
        meshEdited();
    }
    const std::vector<Vector3>& vertices() const { return vertices_; }
    void setVertices(std::vector<Vector3> v) {
        vertices_ = std::move(v);
        meshEdited();
    }
    const std::vector<int>& triangles() const { return triangles_; }
    void setTriangles(std::vector<int> t) {
        triangles_ = std::move(t);
        meshEdited();
    }
    // Counts the times the mesh was given (its shape is built again after each: comparing the
    // triangles themselves would cost as much).
    uint32_t meshEdits() const { return meshEdits_; }
    void fieldWritten() { meshEdited(); }

    Kind kind() const override { return Kind::Mesh; }
    // The mesh used: the inline data, else the primitive's (empty when neither is usable).
    void resolvedMesh(std::vector<Vector3>& verts, std::vector<int>& tris) const;
    static void describe(TypeBuilder<MeshCollider>& t);

private:
    void meshEdited() {
        ++meshEdits_;
        shapeEdited();
    }

    uint32_t meshEdits_ = 0;
    bool convex_ = false;
    std::string primitive_;
    std::vector<Vector3> vertices_;
    std::vector<int> triangles_;
};

}  // namespace zel
