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
        case Collider::Kind::Box: return static_cast<const BoxCollider&>(c).center();
        case Collider::Kind::Sphere: return static_cast<const SphereCollider&>(c).center();
        case Collider::Kind::Capsule: return static_cast<const CapsuleCollider&>(c).center();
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
    Body& b = *static_cast<Body*>(rec);
    if (b.slot < m.bodies.size() && m.bodies[b.slot].get() == &b) m.dropBody(b);
}

// Closes the holes of a list in one pass, keeping its order; `renumber` learns each entry's new place.
template <typename T, typename F>
void closeHoles(std::vector<T>& v, size_t& holes, F renumber) {
    if (!holes) return;
    size_t w = 0;
    for (size_t r = 0; r < v.size(); ++r) {
        if (!v[r]) continue;
        if (w != r) v[w] = std::move(v[r]);
        renumber(*v[w], w);
        ++w;
    }
    v.resize(w);
    holes = 0;
}

// The order bodies enter the Bullet world in when a rebuild makes many at once: spread over the
// list (bit-reversed indices) rather than one after another. Bullet's box tree takes each new leaf
// beside the nearest it holds, so props laid along a road in order would make a chain of it,
// and every insert, removal and move would walk the whole chain.
std::vector<size_t> spreadOrder(size_t n) {
    std::vector<size_t> order;
    order.reserve(n);
    int bits = 0;
    while ((size_t{1} << bits) < n) ++bits;
    for (size_t i = 0; i < (size_t{1} << bits); ++i) {
        size_t r = 0;
        for (int k = 0; k < bits; ++k) r |= ((i >> k) & 1u) << (bits - 1 - k);
        if (r < n) order.push_back(r);
    }
    return order;
}

// How many bodies one rebuild makes before they enter the world spread out. Fewer keep the order
// they are made in (every shipped level, whose results stay as they were).
constexpr size_t kSpreadBodies = 2048;

}  // namespace

void PhysicsWorld::Impl::settle() {
    closeHoles(colliders, colliderHoles, [](Collider& c, size_t at) { c.physicsSlot_ = at; });
    closeHoles(rigidbodies, rigidbodyHoles, [](Rigidbody& rb, size_t at) { rb.physicsSlot_ = at; });
    closeHoles(bodies, bodyHoles, [](Body& b, size_t at) { b.slot = at; });
}

void PhysicsWorld::Impl::dropBody(Body& b) {
    const size_t slot = b.slot;
    destroyBody(b);
    bodies[slot].reset();
    ++bodyHoles;
    structureDirty = true;
}

Body* PhysicsWorld::Impl::bodyOfRigidbody(const Rigidbody& rb) const { return static_cast<Body*>(rb.bodyRec_); }

void PhysicsWorld::Impl::addBodyToWorld(Body& b) {
    dyn->addRigidBody(b.rb.get(), btBroadphaseProxy::AllFilter, btBroadphaseProxy::AllFilter);
    wakeTriggers = true;
    if (b.kind == BodyKind::Dynamic && b.owner && !b.owner->useGravity) b.rb->setGravity(btVector3(0, 0, 0));
    // Its box with the contact margin at once: only moving bodies' boxes are refreshed each step.
    dyn->updateSingleAabb(b.rb.get());
}

void PhysicsWorld::Impl::destroyBody(Body& b) {
    if (b.owner) {
        auto it = ownedBodies.find(b.owner);
        if (it != ownedBodies.end()) {
            std::erase(it->second, &b);
            if (it->second.empty()) ownedBodies.erase(it);
        }
    }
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
            Vector3 half = glm::max(glm::abs(static_cast<const BoxCollider&>(c).size()) * s * 0.5f, Vector3(1e-4f));
            auto box = std::make_unique<btBoxShape>(bt(half));
            box->setMargin(std::min(0.04f, std::min({half.x, half.y, half.z}) * 0.25f));
            *volume = 8 * half.x * half.y * half.z;
            return box;
        }
        case Collider::Kind::Sphere: {
            float r = std::max(std::fabs(static_cast<const SphereCollider&>(c).radius()) * std::max({s.x, s.y, s.z}), 1e-4f);
            *volume = 4.18879f * r * r * r;
            return std::make_unique<btSphereShape>(r);
        }
        case Collider::Kind::Capsule: {
            const auto& cc = static_cast<const CapsuleCollider&>(c);
            int d = std::clamp(cc.direction(), 0, 2);
            float rs = d == 0 ? std::max(s.y, s.z) : (d == 1 ? std::max(s.x, s.z) : std::max(s.x, s.y));
            float r = std::max(std::fabs(cc.radius()) * rs, 1e-4f);
            float h = std::fabs(cc.height()) * s[d];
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
            if (mc.convex()) {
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
    put(1, c.isTrigger() ? 1.f : 0.f);
    put(2, static_cast<float>(b.go ? b.go->layer() : 0));
    const Transform& t = c.gameObject().transform();
    const Vector3 sc = t.lossyScale();
    put(3, sc.x), put(4, sc.y), put(5, sc.z);
    switch (kind) {
        case Collider::Kind::Box: {
            auto& x = static_cast<const BoxCollider&>(c);
            put(6, x.center().x), put(7, x.center().y), put(8, x.center().z);
            put(9, x.size().x), put(10, x.size().y), put(11, x.size().z);
            break;
        }
        case Collider::Kind::Sphere: {
            auto& x = static_cast<const SphereCollider&>(c);
            put(6, x.center().x), put(7, x.center().y), put(8, x.center().z), put(9, x.radius());
            break;
        }
        case Collider::Kind::Capsule: {
            auto& x = static_cast<const CapsuleCollider&>(c);
            put(6, x.center().x), put(7, x.center().y), put(8, x.center().z), put(9, x.radius()), put(10, x.height());
            put(11, static_cast<float>(x.direction()));
            break;
        }
        case Collider::Kind::Mesh: {
            auto& x = static_cast<const MeshCollider&>(c);
            put(6, x.convex() ? 1.f : 0.f);
            put(7, static_cast<float>(x.vertices().size()));
            put(8, static_cast<float>(x.triangles().size()));
            put(9, static_cast<float>(std::hash<std::string>{}(x.primitive()) & 0xffffff));
            put(10, x.vertices().empty() ? 0.f : x.vertices().front().x + x.vertices().back().z);
            put(11, static_cast<float>(x.meshEdits() & 0xffffff));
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
    s.material = c.sharedMaterial().get();
    return s;
}

// Shapes that changed since they were built, compared as their numbers are read (bit for bit: a
// NaN field that stays as it was counts as unchanged). Every part of every body is compared at
// the step after a collider was edited or an object's layer set; otherwise a plain body (one
// shape on its own object: the static level, triggers, balls) only when its object's world scale
// changed, and the parts of compound bodies at every step (they move within the body).
// A part's kind is its type's, fixed for its life: the one it was built with is used.
// A static collider that only got another material (its own copy, read by a wheel's surface
// check) keeps its body: contacts take their friction and bounciness from the colliders as they
// are made; the body's own figures follow here. That spares the roads a re-add and a tree build
// each. A moving body is built again with its new material, as it always was (a small shape; the
// falling slabs are first read as a wheel reaches them, and the level runs cross their gaps
// steadier that way).
void PhysicsWorld::Impl::checkShapes() {
    const uint64_t layers = self.world().layersSerial();
    const bool everyBody = shapesEdited || layers != layersSeen;
    shapesEdited = false;
    layersSeen = layers;
    for (auto& bp : bodies) {
        Body& b = *bp;
        if (b.plain) {
            const uint32_t serial = b.go->transform().scaleSerial();
            if (!everyBody && serial == b.shapeSerial) continue;
            b.shapeSerial = serial;
        }
        for (size_t i = 0; i < b.parts.size(); ++i) {
            const Collider& part = *b.parts[i];
            const ShapeSig& built = b.sigs[i];
            uint32_t diff = 0;
            describeShape(part, static_cast<Collider::Kind>(built.v[0]), b,
                          [&](int k, float x) { diff |= std::bit_cast<uint32_t>(x) ^ std::bit_cast<uint32_t>(built.v[k]); });
            const void* material = part.sharedMaterial().get();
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

Body* PhysicsWorld::Impl::buildBody(Rigidbody* owner, GameObject* root, std::vector<Collider*> parts, bool trigger,
                                   bool later) {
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
        if (!shape) return nullptr;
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
    b.plain = b.parts.size() == 1 && &b.parts[0]->gameObject() == root && b.layer == root->layer();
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
    b.slot = bodies.size();
    if (owner) ownedBodies[owner].push_back(&b);
    bodies.push_back(std::move(bp));
    if (!later) finishBody(b);
    return &b;
}

void PhysicsWorld::Impl::finishBody(Body& b) {
    addBodyToWorld(b);
    if (b.owner && b.kind != BodyKind::Trigger) {
        applySettings(*b.owner, b);
        if (b.owner->sleepRequest_) {
            b.rb->setActivationState(ISLAND_SLEEPING);
            b.owner->sleepRequest_ = false;
        }
    }
}

void PhysicsWorld::Impl::rebuild() {
    settle();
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
    std::unordered_map<const Rigidbody*, size_t> compoundOf;  // a rigid body's own entry in `wanted`
    for (Rigidbody* rb : rbs) {
        compoundOf.emplace(rb, wanted.size());
        wanted.push_back({rb, &rb->gameObject(), {}, false});
    }
    for (WheelCollider* wc : wheels) {
        Rigidbody* rb = wc->gameObject().GetComponentInParent<Rigidbody>();
        wc->rb_ = rb && rb->physics_ ? rb : nullptr;
    }
    for (Collider* c : cols) {
        Rigidbody* rb = findOwner(*c);
        if (rb && !rb->physics_) rb = nullptr;
        c->rb_ = rb;
        if (c->isTrigger()) {
            wanted.push_back({rb, &c->gameObject(), {c}, true});
        } else if (rb) {
            if (auto it = compoundOf.find(rb); it != compoundOf.end()) wanted[it->second].parts.push_back(c);
        } else {
            wanted.push_back({nullptr, &c->gameObject(), {c}, false});
        }
    }
    // Keep the bodies that are still exactly what is wanted (each the first such entry); rebuild
    // the rest. The entries a body could be are found by its object, owner and kind.
    struct Place {
        const GameObject* root;
        const Rigidbody* owner;
        bool trigger;
        bool operator==(const Place&) const = default;
    };
    struct PlaceHash {
        size_t operator()(const Place& p) const {
            return std::hash<const void*>()(p.root) * 31 + std::hash<const void*>()(p.owner) * 2 + (p.trigger ? 1 : 0);
        }
    };
    std::unordered_map<Place, std::vector<size_t>, PlaceHash> entriesAt;
    for (size_t i = 0; i < wanted.size(); ++i) entriesAt[{wanted[i].root, wanted[i].owner, wanted[i].trigger}].push_back(i);
    std::vector<bool> kept(wanted.size(), false);
    std::vector<std::unique_ptr<Body>> keep;
    for (auto& bp : bodies) {
        Body& b = *bp;
        bool match = false;
        auto entries = entriesAt.find({b.go, b.owner, b.kind == BodyKind::Trigger});
        if (!b.dirty && entries != entriesAt.end()) {
            for (size_t i : entries->second) {
                if (kept[i]) continue;
                const Wanted& s = wanted[i];
                bool trig = b.kind == BodyKind::Trigger;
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
    for (size_t i = 0; i < bodies.size(); ++i) bodies[i]->slot = i;
    const size_t toBuild = static_cast<size_t>(std::count(kept.begin(), kept.end(), false));
    const bool spread = toBuild >= kSpreadBodies;
    std::vector<Body*> built;
    for (size_t i = 0; i < wanted.size(); ++i) {
        if (kept[i]) continue;
        Wanted& s = wanted[i];
        Body* b = buildBody(s.owner, s.root, std::move(s.parts), s.trigger, spread);
        if (b && spread) built.push_back(b);
    }
    for (size_t i : spreadOrder(built.size())) finishBody(*built[i]);
    spareMeshes.clear();
}

void PhysicsWorld::onSceneLoaded() { flush(); }

void PhysicsWorld::addCollider(Collider& c) {
    if (c.physics_ == this) return;
    c.physics_ = this;
    c.physicsSlot_ = impl_->colliders.size();
    impl_->colliders.push_back(&c);
    impl_->structureDirty = true;
}

namespace {
// Leaves a hole where a registered entry was (see PhysicsWorld::Impl::settle).
template <typename T>
void unlist(std::vector<T*>& v, size_t& holes, T& item, size_t slot) {
    if (slot < v.size() && v[slot] == &item) {
        v[slot] = nullptr;
        ++holes;
    }
}
}  // namespace

void PhysicsWorld::removeCollider(Collider& c) {
    if (c.physics_ != this) return;
    unlist(impl_->colliders, impl_->colliderHoles, c, c.physicsSlot_);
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
    unlist(impl_->colliders, impl_->colliderHoles, c, c.physicsSlot_);
    c.physics_ = nullptr;
    dropBodyOf(*impl_, c.body_);
    for (const Impl::PairKey& key : impl_->pairsOf(c)) impl_->erasePair(impl_->pairs.find(key));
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
    unlist(impl_->rigidbodies, impl_->rigidbodyHoles, rb, rb.physicsSlot_);
    rb.physics_ = nullptr;
    for (WheelCollider* wc : impl_->wheels)
        if (wc->rb_ == &rb) wc->rb_ = nullptr;
    // Its compound and the triggers riding on it (which keep a pointer to it) go now; their
    // colliders no longer name a body, so none names it either (rebuilt at the next step).
    dropBodyOf(*impl_, rb.bodyRec_);
    auto owned = impl_->ownedBodies.find(&rb);
    if (owned != impl_->ownedBodies.end()) {
        const std::vector<Body*> riders = owned->second;
        for (Body* b : riders) dropBodyOf(*impl_, b);
    }
}

void PhysicsWorld::addRigidbody(Rigidbody& rb) {
    if (rb.physics_ == this) return;
    rb.physics_ = this;
    rb.physicsSlot_ = impl_->rigidbodies.size();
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

void PhysicsWorld::colliderEdited(const Collider&) { impl_->shapesEdited = true; }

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
    impl_->settle();
    if (impl_->structureDirty) impl_->rebuild();
}

}  // namespace zel
