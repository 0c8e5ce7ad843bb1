// The physics service's bodies and their lifecycle: the colliders, rigid bodies and wheels
// registered by their components, which bodies they make (one compound per rigid body, one body
// per static collider or trigger), the shapes built for them, and bodies rebuilt when their
// shapes or owners change or taken down when their components go.
#include "platform/physics/physics_internal.h"
#include "platform/physics/mesh_shape.h"
#include "platform/physics/ray_query.h"

#include "platform/log/log.h"

#include <BulletCollision/CollisionShapes/btEmptyShape.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>

namespace zel {

using namespace phys;

namespace {

Vector3 colliderCenter(const Collider& c) {
    switch (c.kind()) {
        case Collider::Kind::Box: return static_cast<const BoxCollider&>(c).center;
        case Collider::Kind::Sphere: return static_cast<const SphereCollider&>(c).center;
        case Collider::Kind::Capsule: return static_cast<const CapsuleCollider&>(c).center;
        case Collider::Kind::Mesh: return Vector3(0.f);
    }
    return Vector3(0.f);
}

Rigidbody* findOwner(const Collider& c) {
    for (const Transform* t = &c.gameObject().transform(); t; t = t->parent()) {
        for (auto& comp : t->gameObject().components()) {
            auto* rb = dynamic_cast<Rigidbody*>(comp.get());
            if (rb && !rb->isDestroyed() && rb->isActiveAndEnabled()) return rb;
        }
    }
    return nullptr;
}

void dropBodyOf(PhysicsWorld::Impl& m, void* rec) {
    if (!rec) return;
    auto it = std::find_if(m.bodies.begin(), m.bodies.end(), [&](const std::unique_ptr<Body>& b) { return b.get() == rec; });
    if (it == m.bodies.end()) return;
    m.destroyBody(**it);
    m.bodies.erase(it);
    m.structureDirty = true;
}

}  // namespace

Body* PhysicsWorld::Impl::bodyOfRigidbody(const Rigidbody& rb) const { return static_cast<Body*>(rb.bodyRec_); }

void PhysicsWorld::Impl::addBodyToWorld(Body& b) {
    dyn->addRigidBody(b.rb.get(), btBroadphaseProxy::AllFilter, btBroadphaseProxy::AllFilter);
    wakeTriggers = true;
    if (b.kind == BodyKind::Dynamic && b.owner && !b.owner->useGravity) b.rb->setGravity(btVector3(0, 0, 0));
    // Its box with the contact margin at once: only moving bodies' boxes are refreshed each step.
    dyn->updateSingleAabb(b.rb.get());
}

void PhysicsWorld::Impl::destroyBody(Body& b) {
    if (b.kind == BodyKind::Dynamic && b.owner && b.owner->body_ == b.rb.get()) {
        b.owner->pendingVel_ = gv(b.rb->getLinearVelocity());
        b.owner->pendingAngVel_ = gv(b.rb->getAngularVelocity());
    }
    if (b.owner && b.owner->bodyRec_ == &b) {
        b.owner->body_ = nullptr;
        b.owner->bodyRec_ = nullptr;
    }
    for (Collider* c : b.parts) {
        if (c->body_ == &b) {
            c->body_ = nullptr;
            c->part_ = -1;
        }
    }
    dyn->removeRigidBody(b.rb.get());
}

std::unique_ptr<btCollisionShape> PhysicsWorld::Impl::makeShape(const Collider& c, const Vector3& scaleIn, Body& b,
                                                                 float* volume) {
    const Vector3 s = glm::abs(scaleIn);
    *volume = 0;
    switch (c.kind()) {
        case Collider::Kind::Box: {
            Vector3 half = glm::max(glm::abs(static_cast<const BoxCollider&>(c).size) * s * 0.5f, Vector3(1e-4f));
            auto box = std::make_unique<btBoxShape>(bt(half));
            box->setMargin(std::min(0.04f, std::min({half.x, half.y, half.z}) * 0.25f));
            *volume = 8 * half.x * half.y * half.z;
            return box;
        }
        case Collider::Kind::Sphere: {
            float r = std::max(std::fabs(static_cast<const SphereCollider&>(c).radius) * std::max({s.x, s.y, s.z}), 1e-4f);
            *volume = 4.18879f * r * r * r;
            return std::make_unique<btSphereShape>(r);
        }
        case Collider::Kind::Capsule: {
            const auto& cc = static_cast<const CapsuleCollider&>(c);
            int d = std::clamp(cc.direction, 0, 2);
            float rs = d == 0 ? std::max(s.y, s.z) : (d == 1 ? std::max(s.x, s.z) : std::max(s.x, s.y));
            float r = std::max(std::fabs(cc.radius) * rs, 1e-4f);
            float h = std::fabs(cc.height) * s[d];
            float cyl = std::max(0.f, h - 2 * r);
            *volume = 3.14159f * r * r * cyl + 4.18879f * r * r * r;
            if (d == 0) return std::make_unique<btCapsuleShapeX>(r, cyl);
            if (d == 2) return std::make_unique<btCapsuleShapeZ>(r, cyl);
            return std::make_unique<btCapsuleShape>(r, cyl);
        }
        case Collider::Kind::Mesh: {
            const auto& mc = static_cast<const MeshCollider&>(c);
            std::vector<Vector3> verts;
            std::vector<int> tris;
            mc.resolvedMesh(verts, tris);
            if (verts.empty()) return nullptr;
            const Vector3 sc = scaleIn;
            if (mc.convex) {
                std::vector<glm::dvec3> points;
                points.reserve(verts.size());
                Vector3 lo(1e30f), hi(-1e30f);
                for (const Vector3& v : verts) {
                    Vector3 p = v * sc;
                    points.emplace_back(p);
                    lo = glm::min(lo, p);
                    hi = glm::max(hi, p);
                }
                Vector3 ext = hi - lo;
                *volume = ext.x * ext.y * ext.z;
                return std::make_unique<HullShape>(points);
            }
            if (tris.empty()) return nullptr;
            std::vector<float> vf;
            vf.reserve(verts.size() * 3);
            for (const Vector3& v : verts) {
                vf.push_back(v.x * sc.x);
                vf.push_back(v.y * sc.y);
                vf.push_back(v.z * sc.z);
            }
            // The same triangles, bit for bit, as a shape just taken down: that shape serves again.
            for (auto it = spareMeshes.begin(); it != spareMeshes.end(); ++it) {
                if (it->verts.size() != vf.size() || it->tris.size() != tris.size() ||
                    std::memcmp(it->verts.data(), vf.data(), vf.size() * sizeof(float)) != 0 ||
                    std::memcmp(it->tris.data(), tris.data(), tris.size() * sizeof(int)) != 0)
                    continue;
                b.meshVerts.push_back(std::move(it->verts));
                b.meshTris.push_back(std::move(it->tris));
                b.meshes.push_back(std::move(it->mesh));
                std::unique_ptr<btCollisionShape> shape = std::move(it->shape);
                spareMeshes.erase(it);
                return shape;
            }
            b.meshVerts.push_back(std::move(vf));
            b.meshTris.push_back(std::move(tris));
            auto& V = b.meshVerts.back();
            auto& T = b.meshTris.back();
            auto mesh = std::make_unique<btTriangleIndexVertexArray>(static_cast<int>(T.size() / 3), T.data(),
                                                                     static_cast<int>(3 * sizeof(int)),
                                                                     static_cast<int>(V.size() / 3), V.data(),
                                                                     static_cast<int>(3 * sizeof(float)));
            auto shape = std::make_unique<MeshShape>(mesh.get());
            b.meshes.push_back(std::move(mesh));
            return shape;
        }
    }
    return nullptr;
}

namespace {

// Every number that shapes a part, each given to `put(index, value)`: one list for storing a
// signature and for comparing a part with the one it was built from. Which indices are given
// depends only on the collider's kind (itself index 0), on whether the body moves and on whether
// the part sits on the body's own object, none of which changes while the body stands, so two
// descriptions of one part are equal when every index given is.
template <typename Put>
void describeShape(const Collider& c, Collider::Kind kind, const Body& b, Put&& put) {
    put(0, static_cast<float>(kind));
    put(1, c.isTrigger ? 1.f : 0.f);
    put(2, static_cast<float>(b.go ? b.go->layer() : 0));
    const Transform& t = c.gameObject().transform();
    const Vector3 sc = t.lossyScale();
    put(3, sc.x), put(4, sc.y), put(5, sc.z);
    switch (kind) {
        case Collider::Kind::Box: {
            auto& x = static_cast<const BoxCollider&>(c);
            put(6, x.center.x), put(7, x.center.y), put(8, x.center.z);
            put(9, x.size.x), put(10, x.size.y), put(11, x.size.z);
            break;
        }
        case Collider::Kind::Sphere: {
            auto& x = static_cast<const SphereCollider&>(c);
            put(6, x.center.x), put(7, x.center.y), put(8, x.center.z), put(9, x.radius);
            break;
        }
        case Collider::Kind::Capsule: {
            auto& x = static_cast<const CapsuleCollider&>(c);
            put(6, x.center.x), put(7, x.center.y), put(8, x.center.z), put(9, x.radius), put(10, x.height);
            put(11, static_cast<float>(x.direction));
            break;
        }
        case Collider::Kind::Mesh: {
            auto& x = static_cast<const MeshCollider&>(c);
            put(6, x.convex ? 1.f : 0.f);
            put(7, static_cast<float>(x.vertices.size()));
            put(8, static_cast<float>(x.triangles.size()));
            put(9, static_cast<float>(std::hash<std::string>{}(x.primitive) & 0xffffff));
            put(10, x.vertices.empty() ? 0.f : x.vertices.front().x + x.vertices.back().z);
            break;
        }
    }
    if ((b.kind == BodyKind::Dynamic || b.kind == BodyKind::Kinematic) && b.go && &c.gameObject() != b.go) {
        // The pose in the body's frame, composed from the local transforms below its root: exact
        // while nothing moves inside the body. (From world poses it changes in the last bits as
        // the body moves, and every step looked like a changed shape and rebuilt the body.)
        const Transform& root = b.go->transform();
        Vector3 p(0.f);
        Quaternion q = quat::identity();
        for (const Transform* x = &t; x && x != &root; x = x->parent()) {
            p = x->localPosition() + x->localRotation() * (x->localScale() * p);
            q = x->localRotation() * q;
        }
        put(12, p.x), put(13, p.y), put(14, p.z), put(15, q.x), put(16, q.y), put(17, q.z), put(18, q.w);
    }
}

}  // namespace

ShapeSig PhysicsWorld::Impl::signature(const Collider& c, const Body& b) const {
    ShapeSig s;
    describeShape(c, c.kind(), b, [&s](int i, float x) { s.v[i] = x; });
    s.material = c.sharedMaterial.get();
    return s;
}

// Shapes that changed since they were built: every part of every body, at every step, compared
// as its numbers are read (bit for bit: a NaN field that stays as it was counts as unchanged).
// A part's kind is its type's, fixed for its life: the one it was built with is used.
// A static collider that only got another material (its own copy, read by a wheel's surface
// check) keeps its body: contacts take their friction and bounciness from the colliders as they
// are made; the body's own figures follow here. That spares the roads a re-add and a tree build
// each. A moving body is built again with its new material, as it always was (a small shape; the
// falling slabs are first read as a wheel reaches them, and the level runs cross their gaps
// steadier that way).
void PhysicsWorld::Impl::checkShapes() {
    for (auto& bp : bodies) {
        Body& b = *bp;
        for (size_t i = 0; i < b.parts.size(); ++i) {
            const Collider& part = *b.parts[i];
            const ShapeSig& built = b.sigs[i];
            uint32_t diff = 0;
            describeShape(part, static_cast<Collider::Kind>(built.v[0]), b,
                          [&](int k, float x) { diff |= std::bit_cast<uint32_t>(x) ^ std::bit_cast<uint32_t>(built.v[k]); });
            const void* material = part.sharedMaterial.get();
            const bool newMaterial = material != built.material;
            if (diff != 0 || (newMaterial && b.owner)) {
                b.dirty = true;
                structureDirty = true;
                break;
            }
            if (newMaterial) {
                b.sigs[i].material = material;
                if (i == 0) applyBodySurface(b);
            }
        }
        if (b.go && b.go->layer() != b.layer) {
            b.dirty = true;
            structureDirty = true;
        }
    }
}

void PhysicsWorld::Impl::buildBody(Rigidbody* owner, GameObject* root, std::vector<Collider*> parts, bool trigger) {
    auto bp = std::make_unique<Body>();
    Body& b = *bp;
    b.owner = owner;
    b.go = root;
    b.layer = clampLayer(root->layer());
    const Transform& rt = root->transform();
    const Vector3 rootPos = rt.position();
    const Quaternion rootRot = rt.rotation();
    float mass = 0;
    btVector3 inertia(0, 0, 0);
    btTransform pose;

    if (owner && !trigger) {
        b.kind = owner->isKinematic ? BodyKind::Kinematic : BodyKind::Dynamic;
        const Quaternion inv = glm::inverse(rootRot);
        struct Child {
            Collider* c;
            std::unique_ptr<btCollisionShape> shape;
            Vector3 pos;
            Quaternion rot;
            float volume;
        };
        std::vector<Child> kids;
        for (Collider* c : parts) {
            const Transform& ct = c->gameObject().transform();
            float vol = 0;
            auto shape = makeShape(*c, ct.lossyScale(), b, &vol);
            if (!shape) continue;
            if (shape->isConcave() && b.kind == BodyKind::Dynamic) {
                log::warn("MeshCollider on '{}': a triangle mesh cannot move with a non-kinematic rigid body; mark it convex",
                          c->gameObject().path());
                continue;
            }
            Vector3 wp = ct.TransformPoint(colliderCenter(*c));
            kids.push_back({c, std::move(shape), inv * (wp - rootPos), inv * ct.rotation(), vol});
        }
        // Centre of mass: computed from the shapes unless the game set one.
        Vector3 autoCom(0.f);
        float totalVol = 0;
        for (auto& k : kids) {
            autoCom += k.pos * k.volume;
            totalVol += k.volume;
        }
        autoCom = totalVol > 0 ? autoCom / totalVol : Vector3(0.f);
        // A centre given before the body first existed (scene file, code) counts as set.
        if (!owner->comExplicit_ && !owner->comKnown_ && owner->centerOfMass != Vector3(0.f)) owner->comExplicit_ = true;
        if (!owner->comExplicit_) owner->centerOfMass = autoCom;
        const Vector3 com = owner->centerOfMass;
        owner->appliedCom_ = com;
        owner->comKnown_ = true;
        const bool single = kids.size() == 1 && !owner->forceCompound_ && kids[0].shape->isConvex() &&
                            vec::SqrMagnitude(kids[0].pos - com) < 1e-12f && std::fabs(kids[0].rot.w) > 1.f - 1e-7f;
        if (kids.empty()) {
            b.top = std::make_unique<btEmptyShape>();
            b.compound = false;
        } else if (single) {
            // One convex shape at the centre of mass: used directly (cheaper, and Bullet's
            // continuous detection only works on convex bodies).
            b.top = std::move(kids[0].shape);
            b.parts.push_back(kids[0].c);
            b.compound = false;
        } else {
            auto cmp = std::make_unique<btCompoundShape>(true, static_cast<int>(kids.size()));
            for (auto& k : kids) {
                cmp->addChildShape(bt(k.pos - com, k.rot), k.shape.get());
                b.parts.push_back(k.c);
                b.owned.push_back(std::move(k.shape));
            }
            b.top = std::move(cmp);
            b.compound = true;
        }
        mass = std::max(owner->mass, 1e-7f);
        if (!kids.empty()) b.top->calculateLocalInertia(mass, inertia);
        else inertia = btVector3(mass * 0.1f, mass * 0.1f, mass * 0.1f);
        pose = bt(rootPos + rootRot * com, rootRot);
    } else {
        Collider* c = parts.at(0);
        b.kind = trigger ? BodyKind::Trigger : BodyKind::Static;
        float vol = 0;
        auto shape = makeShape(*c, rt.lossyScale(), b, &vol);
        if (!shape) return;
        b.top = std::move(shape);
        b.parts.push_back(c);
        b.offset = colliderCenter(*c);
        pose = bt(rt.TransformPoint(b.offset), rootRot);
    }

    btRigidBody::btRigidBodyConstructionInfo info(b.kind == BodyKind::Dynamic ? mass : 0.f, nullptr, b.top.get(),
                                                  b.kind == BodyKind::Dynamic ? inertia : btVector3(0, 0, 0));
    info.m_linearDamping = 0;
    info.m_angularDamping = 0;
    info.m_linearSleepingThreshold = 0.05f;
    info.m_angularSleepingThreshold = 0.05f;
    b.rb = std::make_unique<btRigidBody>(info);
    btRigidBody& r = *b.rb;
    r.setUserPointer(&b);
    int flags = (r.getCollisionFlags() & ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT)) |
                btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
    if (b.kind == BodyKind::Trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    if (b.kind == BodyKind::Kinematic || (b.kind == BodyKind::Trigger && owner)) {
        flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
        r.setActivationState(DISABLE_DEACTIVATION);
    } else if (b.kind != BodyKind::Dynamic) {
        flags |= btCollisionObject::CF_STATIC_OBJECT;
    }
    r.setCollisionFlags(flags);
    r.setWorldTransform(pose);
    r.setInterpolationWorldTransform(pose);
    applyBodySurface(b);
    for (size_t i = 0; i < b.parts.size(); ++i) {
        b.parts[i]->body_ = &b;
        b.parts[i]->part_ = b.compound ? static_cast<int>(i) : -1;
        b.sigs.push_back(signature(*b.parts[i], b));
    }
    b.lastPos = rootPos;
    b.lastRot = rootRot;
    if (owner && !trigger) {
        owner->body_ = &r;
        owner->bodyRec_ = &b;
        owner->appliedKinematic_ = owner->isKinematic;
        owner->appliedMass_ = owner->mass;
        owner->appliedConstraints_ = -1;
        owner->appliedGravity_ = owner->useGravity;
        owner->appliedCcd_ = CollisionDetectionMode::Discrete;
        if (!owner->useGravity) r.setFlags(r.getFlags() | BT_DISABLE_WORLD_GRAVITY);
        if (b.kind == BodyKind::Dynamic) {
            r.setLinearVelocity(bt(owner->pendingVel_));
            r.setAngularVelocity(bt(owner->pendingAngVel_));
        }
    }
    addBodyToWorld(b);
    if (owner && !trigger) {
        applySettings(*owner, b);
        if (owner->sleepRequest_) {
            r.setActivationState(ISLAND_SLEEPING);
            owner->sleepRequest_ = false;
        }
    }
    bodies.push_back(std::move(bp));
}

void PhysicsWorld::Impl::rebuild() {
    structureDirty = false;
    // Who belongs where.
    struct Wanted {
        Rigidbody* owner;
        GameObject* root;
        std::vector<Collider*> parts;
        bool trigger;
    };
    std::vector<Collider*> cols = colliders;
    std::sort(cols.begin(), cols.end(), [](Collider* a, Collider* b) { return a->instanceId() < b->instanceId(); });
    std::vector<Wanted> wanted;
    std::vector<Rigidbody*> rbs = rigidbodies;
    std::sort(rbs.begin(), rbs.end(), [](Rigidbody* a, Rigidbody* b) { return a->instanceId() < b->instanceId(); });
    for (Rigidbody* rb : rbs) wanted.push_back({rb, &rb->gameObject(), {}, false});
    for (WheelCollider* wc : wheels) {
        Rigidbody* rb = wc->gameObject().GetComponentInParent<Rigidbody>();
        wc->rb_ = rb && rb->physics_ ? rb : nullptr;
    }
    for (Collider* c : cols) {
        Rigidbody* rb = findOwner(*c);
        if (rb && !rb->physics_) rb = nullptr;
        c->rb_ = rb;
        if (c->isTrigger) {
            wanted.push_back({rb, &c->gameObject(), {c}, true});
        } else if (rb) {
            for (auto& s : wanted) {
                if (s.owner == rb && !s.trigger) {
                    s.parts.push_back(c);
                    break;
                }
            }
        } else {
            wanted.push_back({nullptr, &c->gameObject(), {c}, false});
        }
    }
    // Keep the bodies that are still exactly what is wanted; rebuild the rest.
    std::vector<bool> kept(wanted.size(), false);
    std::vector<std::unique_ptr<Body>> keep;
    for (auto& bp : bodies) {
        Body& b = *bp;
        bool match = false;
        if (!b.dirty) {
            for (size_t i = 0; i < wanted.size(); ++i) {
                if (kept[i]) continue;
                const Wanted& s = wanted[i];
                bool trig = b.kind == BodyKind::Trigger;
                if (s.trigger != trig || s.owner != b.owner || s.root != b.go) continue;
                if (!trig && s.owner) {
                    if (s.parts != b.parts) continue;
                } else if (b.parts.empty() || s.parts[0] != b.parts[0]) {
                    continue;
                }
                kept[i] = true;
                match = true;
                break;
            }
        }
        if (match) {
            keep.push_back(std::move(bp));
            continue;
        }
        // Built again from the simulated pose, not from an in-between pose shown on the transform.
        if (b.shown) {
            Transform& tr = b.go->transform();
            if (samePose(tr.position(), tr.rotation(), b.shownPos, b.shownRot)) tr.setPositionAndRotation(b.lastPos, b.lastRot);
        }
        destroyBody(b);
        if (!b.compound && b.parts.size() == 1 && b.top && b.top->getShapeType() == TRIANGLE_MESH_SHAPE_PROXYTYPE &&
            b.meshes.size() == 1 && b.meshVerts.size() == 1 && b.meshTris.size() == 1)
            spareMeshes.push_back({std::move(b.meshVerts[0]), std::move(b.meshTris[0]), std::move(b.meshes[0]), std::move(b.top)});
    }
    bodies = std::move(keep);
    for (size_t i = 0; i < wanted.size(); ++i) {
        if (kept[i]) continue;
        Wanted& s = wanted[i];
        buildBody(s.owner, s.root, std::move(s.parts), s.trigger);
    }
    spareMeshes.clear();
}

void PhysicsWorld::onSceneLoaded() { flush(); }

void PhysicsWorld::addCollider(Collider& c) {
    if (c.physics_ == this) return;
    c.physics_ = this;
    impl_->colliders.push_back(&c);
    impl_->structureDirty = true;
}

void PhysicsWorld::removeCollider(Collider& c) {
    if (c.physics_ != this) return;
    auto& v = impl_->colliders;
    v.erase(std::remove(v.begin(), v.end(), &c), v.end());
    c.physics_ = nullptr;
    // At once: nothing may keep pointing at a collider that is about to go. The rest of its
    // body is rebuilt at the next step or query.
    dropBodyOf(*impl_, c.body_);
    impl_->structureDirty = true;
    impl_->owedExits(c);
    impl_->forgetGround(c);
}

void PhysicsWorld::forgetCollider(Collider& c) {
    if (c.physics_ != this) return;
    auto& v = impl_->colliders;
    v.erase(std::remove(v.begin(), v.end(), &c), v.end());
    c.physics_ = nullptr;
    dropBodyOf(*impl_, c.body_);
    for (auto it = impl_->pairs.begin(); it != impl_->pairs.end();) {
        if (it->second.a == &c || it->second.b == &c) it = impl_->pairs.erase(it);
        else ++it;
    }
    impl_->forgetGround(c);
}

// A wheel's last hit names the collider it stood on, read by scripts until the next step: one
// that stood on a collider going away is in the air from now on.
void PhysicsWorld::Impl::forgetGround(const Collider& c) {
    for (WheelCollider* w : wheels) {
        if (w->hit_.collider != &c) continue;
        w->grounded_ = false;
        w->hit_ = WheelHit{};
    }
}

void PhysicsWorld::forgetRigidbody(Rigidbody& rb) {
    if (rb.physics_ != this) return;
    auto& v = impl_->rigidbodies;
    v.erase(std::remove(v.begin(), v.end(), &rb), v.end());
    rb.physics_ = nullptr;
    for (WheelCollider* wc : impl_->wheels)
        if (wc->rb_ == &rb) wc->rb_ = nullptr;
    for (Collider* c : impl_->colliders)
        if (c->rb_ == &rb) c->rb_ = nullptr;
    dropBodyOf(*impl_, rb.bodyRec_);
    // Triggers riding on it keep a pointer to it: drop them too (rebuilt at the next step).
    for (size_t i = 0; i < impl_->bodies.size();) {
        if (impl_->bodies[i]->owner == &rb) dropBodyOf(*impl_, impl_->bodies[i].get());
        else ++i;
    }
}

void PhysicsWorld::addRigidbody(Rigidbody& rb) {
    if (rb.physics_ == this) return;
    rb.physics_ = this;
    impl_->rigidbodies.push_back(&rb);
    impl_->structureDirty = true;
}

void PhysicsWorld::removeRigidbody(Rigidbody& rb) { forgetRigidbody(rb); }

void PhysicsWorld::addWheel(WheelCollider& w) {
    if (w.physics_ == this) return;
    w.physics_ = this;
    auto& v = impl_->wheels;
    auto pos = std::lower_bound(v.begin(), v.end(), &w,
                                [](WheelCollider* a, WheelCollider* b) { return a->instanceId() < b->instanceId(); });
    v.insert(pos, &w);
    impl_->structureDirty = true;  // resolves its rigid body
}

void PhysicsWorld::removeWheel(WheelCollider& w) {
    if (w.physics_ != this) return;
    auto& v = impl_->wheels;
    v.erase(std::remove(v.begin(), v.end(), &w), v.end());
    w.physics_ = nullptr;
}

void PhysicsWorld::onObjectFreed(GameObject& go) {
    for (auto& comp : go.components()) {
        if (auto* c = dynamic_cast<Collider*>(comp.get())) removeCollider(*c);
        else if (auto* rb = dynamic_cast<Rigidbody*>(comp.get())) removeRigidbody(*rb);
        else if (auto* w = dynamic_cast<WheelCollider*>(comp.get())) removeWheel(*w);
    }
}

void PhysicsWorld::flush() {
    if (impl_->structureDirty) impl_->rebuild();
}

}  // namespace zel
