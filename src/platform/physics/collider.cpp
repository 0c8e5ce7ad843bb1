/*
 * Ties colliders to the physics world and answers questions about them from the body that world
 * built. Enabling registers a collider, and disabling or destroying takes it out; in between, the
 * world fills in the body and part fields that bounds() and attachedRigidbody() read. While there
 * is no body, the two fall back on the transform and the object tree. resolvedMesh() supplies the
 * geometry from which mesh shapes are built, and the blocks at the end bind field names to members
 * for reflection.
 */
#include "platform/physics/collider.h"

#include "platform/core/world.h"
#include "platform/physics/physics_internal.h"
#include "platform/reflect/registry.h"

namespace zel {

Collider::~Collider() {
    // Still registered here only if onDisable() has not run; forgetCollider() then drops the
    // pointers without sending exit callbacks.
    if (physics_) physics_->forgetCollider(*this);
}

void Collider::onEnable() { gameObject().world().service<PhysicsWorld>().addCollider(*this); }

void Collider::onDisable() {
    if (physics_) physics_->removeCollider(*this);
}

PhysicMaterialPtr Collider::material() {
    // A material cleared to null after the first read gets a fresh copy too. With none assigned,
    // the copy is named "Default (Instance)".
    if (!ownMaterial_ || !sharedMaterial) {
        auto copy = sharedMaterial ? std::make_shared<PhysicMaterial>(*sharedMaterial) : std::make_shared<PhysicMaterial>();
        copy->name += PhysicMaterial::kInstanceSuffix;
        sharedMaterial = std::move(copy);
        ownMaterial_ = true;
    }
    return sharedMaterial;
}

Rigidbody* Collider::attachedRigidbody() const {
    // With a body in place the answer is the one resolved at the last rebuild, and null then means
    // static.
    if (physics_ && body_) return rb_;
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
    if (!b || !b->rb) {
        // Without a body the result is a box of no size at the object's position.
        out.center = transform().position();
        return out;
    }
    btVector3 lo, hi;
    // A part of a compound is posed relative to the body, so the body pose comes first in the
    // product. Using the whole shape's box here would cover all the parts.
    if (b->compound && part_ >= 0) {
        auto* cmp = static_cast<const btCompoundShape*>(b->top.get());
        btTransform t = b->rb->getWorldTransform() * cmp->getChildTransform(part_);
        cmp->getChildShape(part_)->getAabb(t, lo, hi);
    } else {
        b->top->getAabb(b->rb->getWorldTransform(), lo, hi);
    }
    out.center = phys::gv((lo + hi) * 0.5f);
    out.extents = phys::gv((hi - lo) * 0.5f);
    return out;
}

Vector3 Collider::ClosestPoint(const Vector3& p) const {
    ColliderBounds b = bounds();
    // Works on the world-space box, axis by axis: x = 5 against 1..3 gives 3, and x = 2 stays.
    return glm::clamp(p, b.min(), b.max());
}

void MeshCollider::resolvedMesh(std::vector<Vector3>& verts, std::vector<int>& tris) const {
    verts.clear();
    tris.clear();
    if (!vertices.empty()) {
        // Inline vertices win over the primitive, even when their triangles are refused. No
        // triangles at all passes the check, which suits a convex hull.
        bool ok = triangles.size() % 3 == 0;
        for (int i : triangles) ok = ok && i >= 0 && static_cast<size_t>(i) < vertices.size();
        if (!ok) return;  // a malformed mesh simulates as nothing rather than reading out of range
        verts = vertices;
        tris = triangles;
        return;
    }
    if (primitive == "box") {
        // Bits 0, 1 and 2 of i choose the sides in x, y and z: corner 5 is (0.5, -0.5, 0.5). The
        // triangle list below relies on this numbering.
        for (int i = 0; i < 8; ++i) verts.emplace_back((i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f);
        tris = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4, 2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    } else if (primitive == "ramp") {
        // Wedge over the unit square in XZ, rising from y = 0 at z = -0.5 to y = 1 at z = +0.5.
        verts = {{-0.5f, 0, -0.5f}, {0.5f, 0, -0.5f}, {-0.5f, 0, 0.5f}, {0.5f, 0, 0.5f}, {-0.5f, 1, 0.5f}, {0.5f, 1, 0.5f}};
        tris = {0, 1, 2, 1, 3, 2, 0, 4, 1, 1, 4, 5, 2, 3, 4, 3, 5, 4, 0, 2, 4, 1, 5, 3};
    } else if (primitive == "plane") {
        verts = {{-5, 0, -5}, {5, 0, -5}, {-5, 0, 5}, {5, 0, 5}};
        tris = {0, 2, 1, 1, 2, 3};
    }
}

ZEL_COMPONENT(BoxCollider, "BoxCollider") {
    t.field("isTrigger", &BoxCollider::isTrigger);
    t.field("sharedMaterial", &BoxCollider::sharedMaterial);
    t.field("material", &BoxCollider::sharedMaterial);
    t.field("center", &BoxCollider::center);
    t.field("size", &BoxCollider::size);
}

ZEL_COMPONENT(SphereCollider, "SphereCollider") {
    t.field("isTrigger", &SphereCollider::isTrigger);
    t.field("sharedMaterial", &SphereCollider::sharedMaterial);
    t.field("material", &SphereCollider::sharedMaterial);
    t.field("center", &SphereCollider::center);
    t.field("radius", &SphereCollider::radius);
}

ZEL_COMPONENT(CapsuleCollider, "CapsuleCollider") {
    t.field("isTrigger", &CapsuleCollider::isTrigger);
    t.field("sharedMaterial", &CapsuleCollider::sharedMaterial);
    t.field("material", &CapsuleCollider::sharedMaterial);
    t.field("center", &CapsuleCollider::center);
    t.field("radius", &CapsuleCollider::radius);
    t.field("height", &CapsuleCollider::height);
    t.field("direction", &CapsuleCollider::direction);
}

ZEL_COMPONENT(MeshCollider, "MeshCollider") {
    t.field("isTrigger", &MeshCollider::isTrigger);
    t.field("sharedMaterial", &MeshCollider::sharedMaterial);
    t.field("material", &MeshCollider::sharedMaterial);
    t.field("convex", &MeshCollider::convex);
    t.field("mesh", &MeshCollider::primitive);
    t.field("primitive", &MeshCollider::primitive);
    t.field("vertices", &MeshCollider::vertices);
    t.field("triangles", &MeshCollider::triangles);
}

}  // namespace zel
