/*
 * Connects collider components to the physics world and describes their fields to the type
 * registry. Enabling a collider adds it to the world's physics service; disabling, editing and
 * destroying it are reported through physics_ when that is set. Queries prefer the simulated body
 * and fall back to the scene's transforms when there is none. Mesh colliders also turn their
 * stored data or a named primitive into triangles.
 */
#include "platform/physics/collider.h"

#include "platform/core/world.h"
#include "platform/physics/physics_internal.h"
#include "platform/reflect/registry.h"

namespace zel {

// The derived collider is already gone when this base destructor runs, so forgetCollider must not
// rely on its shape data.
Collider::~Collider() {
    if (physics_) physics_->forgetCollider(*this);
}

void Collider::onEnable() { gameObject().world().service<PhysicsWorld>().addCollider(*this); }

void Collider::onDisable() {
    if (physics_) physics_->removeCollider(*this);
}

// The first call swaps the shared material for a private copy, or a default one if there was none,
// so edits do not reach other colliders using the original. Later calls return that same copy,
// unless the pointer has become null, in which case a new one is made.
PhysicMaterialPtr Collider::material() {
    if (!ownMaterial_ || !sharedMaterial_) {
        auto copy = sharedMaterial_ ? std::make_shared<PhysicMaterial>(*sharedMaterial_) : std::make_shared<PhysicMaterial>();
        copy->name += PhysicMaterial::kInstanceSuffix;
        // Stored before shapeEdited(), so the world finds the copy in place when it is told.
        sharedMaterial_ = std::move(copy);
        ownMaterial_ = true;
        shapeEdited();
    }
    return sharedMaterial_;
}

Rigidbody* Collider::attachedRigidbody() const {
    // While the collider is part of a body, the stored answer is returned without a search.
    if (physics_ && body_) return rb_;
    // Starts at the collider's own object and climbs, so the nearest active rigidbody wins;
    // destroyed or disabled ones are passed over.
    for (const Transform* t = &gameObject().transform(); t; t = t->parent()) {
        for (auto& comp : t->gameObject().components()) {
            auto* rb = dynamic_cast<Rigidbody*>(comp.get());
            if (rb && !rb->isDestroyed() && rb->isActiveAndEnabled()) return rb;
        }
    }
    return nullptr;
}

ColliderBounds Collider::bounds() const {
    ColliderBounds out;
    const auto* b = static_cast<const phys::Body*>(body_);
    // Without a body there is no shape to measure, so only the centre is filled in, from the
    // transform.
    if (!b || !b->rb) {
        out.center = transform().position();
        return out;
    }
    btVector3 lo, hi;
    // Several colliders can share one compound body; part_ picks this collider's child, so the box
    // does not cover its siblings.
    if (b->compound && part_ >= 0) {
        auto* cmp = static_cast<const btCompoundShape*>(b->top.get());
        // The child's transform is relative to the body, so the body's must be on the left to give
        // a world position.
        btTransform t = b->rb->getWorldTransform() * cmp->getChildTransform(part_);
        cmp->getChildShape(part_)->getAabb(t, lo, hi);
    } else {
        b->top->getAabb(b->rb->getWorldTransform(), lo, hi);
    }
    // Corners (1,0,0) and (3,4,6) give centre (2,2,3) and extents (1,2,3), which are half sizes.
    out.center = phys::gv((lo + hi) * 0.5f);
    out.extents = phys::gv((hi - lo) * 0.5f);
    return out;
}

// Works on the world-aligned box, not the shape's surface. For a box from -1 to 1 on each axis,
// (2,0.5,0) gives (1,0.5,0); a point inside comes back unchanged.
Vector3 Collider::ClosestPoint(const Vector3& p) const {
    ColliderBounds b = bounds();
    return glm::clamp(p, b.min(), b.max());
}

// Explicit vertices take precedence over the primitive name. An unknown name leaves both lists
// empty.
void MeshCollider::resolvedMesh(std::vector<Vector3>& verts, std::vector<int>& tris) const {
    verts.clear();
    tris.clear();
    if (!vertices_.empty()) {
        bool ok = triangles_.size() % 3 == 0;
        for (int i : triangles_) ok = ok && i >= 0 && static_cast<size_t>(i) < vertices_.size();
        if (!ok) return;  // a malformed mesh simulates as nothing rather than reading out of range
        verts = vertices_;
        tris = triangles_;
        return;
    }
    if (primitive_ == "box") {
        // The bits of i choose the signs of x, y and z: corner 5 is binary 101, so (0.5, -0.5,
        // 0.5).
        for (int i = 0; i < 8; ++i) verts.emplace_back((i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f);
        // Two triangles per face, wound to face outward; the indices depend on the corner
        // numbering above.
        tris = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4, 2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    } else if (primitive_ == "ramp") {
        // Wedge over the unit square in XZ, rising from y = 0 at z = -0.5 to y = 1 at z = +0.5.
        verts = {{-0.5f, 0, -0.5f}, {0.5f, 0, -0.5f}, {-0.5f, 0, 0.5f}, {0.5f, 0, 0.5f}, {-0.5f, 1, 0.5f}, {0.5f, 1, 0.5f}};
        tris = {0, 1, 2, 1, 3, 2, 0, 4, 1, 1, 4, 5, 2, 3, 4, 3, 5, 4, 0, 2, 4, 1, 5, 3};
    } else if (primitive_ == "plane") {
        verts = {{-5, 0, -5}, {5, 0, -5}, {-5, 0, 5}, {5, 0, 5}};
        // Wound so that the face points up, towards +y.
        tris = {0, 2, 1, 1, 2, 3};
    }
}

void Collider::shapeEdited() {
    if (physics_) physics_->colliderEdited(*this);
}

template <typename T>
void Collider::describeBase(TypeBuilder<T>& t) {
    t.field("isTrigger", &Collider::isTrigger_);
    t.field("sharedMaterial", &Collider::sharedMaterial_);
    // Both names reach the same member, so setting "material" as a field makes no private copy,
    // unlike calling material().
    t.field("material", &Collider::sharedMaterial_);
}

void BoxCollider::describe(TypeBuilder<BoxCollider>& t) {
    describeBase(t);
    t.field("center", &BoxCollider::center_);
    t.field("size", &BoxCollider::size_);
}

void SphereCollider::describe(TypeBuilder<SphereCollider>& t) {
    describeBase(t);
    t.field("center", &SphereCollider::center_);
    t.field("radius", &SphereCollider::radius_);
}

void CapsuleCollider::describe(TypeBuilder<CapsuleCollider>& t) {
    describeBase(t);
    t.field("center", &CapsuleCollider::center_);
    t.field("radius", &CapsuleCollider::radius_);
    t.field("height", &CapsuleCollider::height_);
    t.field("direction", &CapsuleCollider::direction_);
}

void MeshCollider::describe(TypeBuilder<MeshCollider>& t) {
    describeBase(t);
    t.field("convex", &MeshCollider::convex_);
    // Also an alias: "mesh" and "primitive" both hold the name of a built-in shape, which counts
    // only while "vertices" is empty.
    t.field("mesh", &MeshCollider::primitive_);
    t.field("primitive", &MeshCollider::primitive_);
    t.field("vertices", &MeshCollider::vertices_);
    t.field("triangles", &MeshCollider::triangles_);
}

ZEL_COMPONENT(BoxCollider, "BoxCollider") { BoxCollider::describe(t); }
ZEL_COMPONENT(SphereCollider, "SphereCollider") { SphereCollider::describe(t); }
ZEL_COMPONENT(CapsuleCollider, "CapsuleCollider") { CapsuleCollider::describe(t); }
ZEL_COMPONENT(MeshCollider, "MeshCollider") { MeshCollider::describe(t); }

}  // namespace zel
