/*
 * Runs the rigid-body simulation on Bullet and answers ray and overlap queries. Colliders, rigid
 * bodies and wheels register themselves and mark the structure dirty; rebuild() turns them into
 * bodies at the next step, query or scene load. step() keeps a fixed order: changed shapes,
 * settings, poses in, forces, wheels, Bullet, poses out, callbacks. Between steps transforms may
 * show in-between poses, which are put back before the next one. The layer matrix and the default
 * gravity are shared by all worlds.
 */
#include "platform/physics/physics_internal.h"
#include "platform/physics/ray_query.h"

#include "platform/log/log.h"

#include <BulletCollision/CollisionShapes/btEmptyShape.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>

namespace zel {

using namespace phys;

namespace {

// ---- layer collision matrix (shared by every world) ----
std::array<uint32_t, 32> g_layerMatrix = [] {
    std::array<uint32_t, 32> m{};
    m.fill(0xffffffffu);
    return m;
}();
// Raised by IgnoreLayerCollision(). A world that remembers an older number adds its bodies anew at
// its next step.
unsigned g_layerVersion = 1;
Vector3 g_defaultGravity{0.f, -9.81f, 0.f};

// The result indexes the 32-entry matrix and serves as a shift count, so it has to stay in 0..31:
// -3 gives 0 and 40 gives 31.
int clampLayer(int l) { return l < 0 ? 0 : (l > 31 ? 31 : l); }

// Combined friction and bounciness per contact, from the two colliders' materials.
const PhysicMaterial& materialOf(const Collider* c) {
    // Stands in for a missing collider or a collider without a material, so callers can use the
    // result without a null check.
    static const PhysicMaterial def;
    return c && c->sharedMaterial ? *c->sharedMaterial : def;
}

// The body's own friction and bounciness: those of its first part's material.
void applyBodySurface(Body& b) {
    // One set of figures for the whole body. Contact points get theirs from materialCallback(),
    // which can tell the parts of a compound apart.
    const PhysicMaterial& m = materialOf(b.parts.empty() ? nullptr : b.parts[0]);
    b.rb->setFriction(m.dynamicFriction);
    b.rb->setRestitution(m.bounciness);
}

// Bullet calls this for a new contact point when one of the objects carries the custom material
// flag that buildBody() sets. The indices name the child within a compound, so each part of a body
// brings its own material. What is written here replaces the figures Bullet combined from the two
// bodies.
bool materialCallback(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                      const btCollisionObjectWrapper* w1, int, int index1) {
    Body* b0 = bodyOf(w0->getCollisionObject());
    Body* b1 = bodyOf(w1->getCollisionObject());
    if (!b0 || !b1) return false;
    const PhysicMaterial& m0 = materialOf(b0->colliderAt(index0));
    const PhysicMaterial& m1 = materialOf(b1->colliderAt(index1));
    cp.m_combinedFriction = PhysicMaterial::combine(m0.dynamicFriction, m0.frictionCombine, m1.dynamicFriction, m1.frictionCombine);
    cp.m_combinedRestitution = PhysicMaterial::combine(m0.bounciness, m0.bounceCombine, m1.bounciness, m1.bounceCombine);
    return true;
}

// Bullet asks this when two boxes begin to overlap and keeps the pair while they do. A changed
// answer therefore has no effect on existing pairs until the bodies are removed and added again.
struct PairFilter : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        Body* a = bodyOf(static_cast<btCollisionObject*>(p0->m_clientObject));
        Body* b = bodyOf(static_cast<btCollisionObject*>(p1->m_clientObject));
        if (!a || !b) return false;
        return PhysicsWorld::Impl::shouldPair(*a, *b);
    }
};

bool wantsTriggers(QueryTriggerInteraction q) {
    return q == QueryTriggerInteraction::Collide || (q == QueryTriggerInteraction::UseGlobal && Physics::queriesHitTriggers);
}

// Gathers the colliders that touch a probe object. The filter is asked first, per body, so that
// refused bodies cost no shape test.
struct OverlapCb : btCollisionWorld::ContactResultCallback {
    QueryFilter f;
    std::vector<Collider*> out;
    explicit OverlapCb(QueryFilter filter) : f(filter) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return f.pass(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                             const btCollisionObjectWrapper* w1, int, int index1) override {
        Body* b0 = bodyOf(w0->getCollisionObject());
        Body* b1 = bodyOf(w1->getCollisionObject());
        // Bullet also reports points that are merely close, with a positive distance; those do not
        // count as overlap.
        if (cp.getDistance() > 0) return 0;
        // The probe has no Body record, so the side that has one names the collider found,
        // whichever side Bullet put it on. One collider may give several points but is listed
        // once.
        Collider* c = b0 ? b0->colliderAt(index0) : nullptr;
        if (!c && b1) c = b1->colliderAt(index1);
        if (c && std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
        return 0;
    }
};

// The offset of the shape from its object, in local units. Meshes carry it in their vertices and
// so have none.
Vector3 colliderCenter(const Collider& c) {
    switch (c.kind()) {
        case Collider::Kind::Box: return static_cast<const BoxCollider&>(c).center;
        case Collider::Kind::Sphere: return static_cast<const SphereCollider&>(c).center;
        case Collider::Kind::Capsule: return static_cast<const CapsuleCollider&>(c).center;
        case Collider::Kind::Mesh: return Vector3(0.f);
    }
    return Vector3(0.f);
}

// Decides whether a transform was moved since its pose was noted. Positions within 0.00001 of each
// other count as equal, the squared distance being compared. The dot product is taken without its
// sign because q and -q are the same rotation.
bool samePose(const Vector3& p0, const Quaternion& q0, const Vector3& p1, const Quaternion& q1) {
    if (vec::SqrMagnitude(p0 - p1) > 1e-10f) return false;
    // A float quaternion's dot with itself may fall short of 1 by more than the tolerance.
    return q0 == q1 || std::fabs(glm::dot(q0, q1)) > 1.f - 1e-7f;
}

// Finds the nearest usable rigid body, starting at the collider's own object. A disabled one is
// passed over, so the collider then belongs to the next one further up, or is static.
Rigidbody* findOwner(const Collider& c) {
    for (const Transform* t = &c.gameObject().transform(); t; t = t->parent()) {
        for (auto& comp : t->gameObject().components()) {
            auto* rb = dynamic_cast<Rigidbody*>(comp.get());
            if (rb && !rb->isDestroyed() && rb->isActiveAndEnabled()) return rb;
        }
    }
    return nullptr;
}

}  // namespace

// ================= Impl =================

PhysicsWorld::Impl::Impl(PhysicsWorld& owner) : self(owner) {
    // Bullet's default pools hold 4096 contact manifolds and 4096 pair algorithms, all touched at
    // construction (about 4 MB); a level of ours keeps under 100 of each alive, and a pool that
    // runs out falls back to the heap, so a much smaller one costs nothing in play.
    btDefaultCollisionConstructionInfo pools;
    pools.m_defaultMaxPersistentManifoldPoolSize = 512;
    pools.m_defaultMaxCollisionAlgorithmPoolSize = 512;
    config = std::make_unique<btDefaultCollisionConfiguration>(pools);
    dispatcher = std::make_unique<btCollisionDispatcher>(config.get());
    broadphase = std::make_unique<btDbvtBroadphase>();
    solver = std::make_unique<btSequentialImpulseConstraintSolver>();
    dyn = std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), broadphase.get(), solver.get(), config.get());
    dyn->setGravity(bt(g_defaultGravity));
    // Bodies at rest keep their boxes; whatever moves one refreshes it (syncPoses, addBodyToWorld).
    dyn->setForceUpdateAllAabbs(false);
    // The pair cache keeps only a bare pointer, so Impl owns the filter.
    filter = std::make_unique<PairFilter>();
    dyn->getPairCache()->setOverlapFilterCallback(filter.get());
    // One global for all of Bullet: each world sets the same function, so several worlds can exist
    // side by side.
    gContactAddedCallback = &materialCallback;
    // A new world starts with the current matrix, which spares its first step the re-adding of
    // bodies.
    layerVersion = g_layerVersion;
}

// Components may outlive the world. Clearing their pointers makes their later disable or
// destructor do nothing instead of calling into a world that is gone. Bodies leave the Bullet
// world before they are freed, because it holds bare pointers to them.
PhysicsWorld::Impl::~Impl() {
    for (Collider* c : colliders) {
        c->physics_ = nullptr;
        c->body_ = nullptr;
    }
    for (Rigidbody* rb : rigidbodies) {
        rb->physics_ = nullptr;
        rb->body_ = nullptr;
        rb->bodyRec_ = nullptr;
    }
    for (WheelCollider* w : wheels) w->physics_ = nullptr;
    for (auto& b : bodies) dyn->removeRigidBody(b->rb.get());
    bodies.clear();
}

// The one rule for which bodies may meet, the same in either order. A rigid body's compound and
// the triggers riding on it share an owner and do not pair. Two bodies without a rigid body do not
// either, so a static trigger ignores a static floor. Past that a trigger meets any kind, while
// solid bodies need a dynamic one among them: a kinematic lift gives no contact with a wall.
bool PhysicsWorld::Impl::shouldPair(const Body& a, const Body& b) {
    if (a.owner && a.owner == b.owner) return false;
    if (!Physics::layersCollide(a.layer, b.layer)) return false;
    if (!a.owner && !b.owner) return false;
    if (a.kind == BodyKind::Trigger || b.kind == BodyKind::Trigger) return true;
    return a.kind == BodyKind::Dynamic || b.kind == BodyKind::Dynamic;
}

Body* PhysicsWorld::Impl::bodyOfRigidbody(const Rigidbody& rb) const { return static_cast<Body*>(rb.bodyRec_); }

void PhysicsWorld::Impl::addBodyToWorld(Body& b) {
    // Open groups and masks leave the choice of pairs to PairFilter. Bullet's default groups would
    // keep some kinds apart by themselves.
    dyn->addRigidBody(b.rb.get(), btBroadphaseProxy::AllFilter, btBroadphaseProxy::AllFilter);
    wakeTriggers = true;
    // Has to follow the add, which can put the world's gravity on a dynamic body.
    if (b.kind == BodyKind::Dynamic && b.owner && !b.owner->useGravity) b.rb->setGravity(btVector3(0, 0, 0));
    // Its box with the contact margin at once: only moving bodies' boxes are refreshed each step.
    dyn->updateSingleAabb(b.rb.get());
}

// Detaches a body from its rigid body, its colliders and the Bullet world; the record itself is
// freed by the caller. The velocities are kept in the rigid body, where buildBody() picks them up,
// so a body rebuilt in flight goes on moving.
void PhysicsWorld::Impl::destroyBody(Body& b) {
    if (b.kind == BodyKind::Dynamic && b.owner && b.owner->body_ == b.rb.get()) {
        b.owner->pendingVel_ = gv(b.rb->getLinearVelocity());
        b.owner->pendingAngVel_ = gv(b.rb->getAngularVelocity());
    }
    // A trigger riding on a rigid body names it as owner without being its main body. Without this
    // test, dropping such a trigger would cut the rigid body off from its simulation.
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

// Makes the Bullet shape of one collider with the world scale worked into its size. Returns null
// for a mesh that has no usable data. The volume serves buildBody() as a weight for the centre of
// mass. Buffers that a triangle mesh needs are stored in `b`, which has to live as long as the
// shape.
std::unique_ptr<btCollisionShape> PhysicsWorld::Impl::makeShape(const Collider& c, const Vector3& scaleIn, Body& b,
                                                                 float* volume) {
    // Boxes, spheres and capsules are symmetric, so the sign of the scale is dropped for them.
    // Meshes use the signed scale, since a negative one mirrors them.
    const Vector3 s = glm::abs(scaleIn);
    *volume = 0;
    switch (c.kind()) {
        case Collider::Kind::Box: {
            // Size 2 at scale 3 gives a half extent of 3. The lower limit gives a collider with a
            // zero side a little thickness.
            Vector3 half = glm::max(glm::abs(static_cast<const BoxCollider&>(c).size) * s * 0.5f, Vector3(1e-4f));
            auto box = std::make_unique<btBoxShape>(bt(half));
            // The margin shrinks with thin boxes: a smallest half extent of 0.08 gives 0.02, while
            // from 0.16 up it stays at 0.04.
            box->setMargin(std::min(0.04f, std::min({half.x, half.y, half.z}) * 0.25f));
            *volume = 8 * half.x * half.y * half.z;
            return box;
        }
        case Collider::Kind::Sphere: {
            // A sphere cannot be stretched, so the largest axis decides: radius 0.5 at scale (1,
            // 2, 4) becomes 2.
            float r = std::max(std::fabs(static_cast<const SphereCollider&>(c).radius) * std::max({s.x, s.y, s.z}), 1e-4f);
            *volume = 4.18879f * r * r * r;
            return std::make_unique<btSphereShape>(r);
        }
        case Collider::Kind::Capsule: {
            const auto& cc = static_cast<const CapsuleCollider&>(c);
            int d = std::clamp(cc.direction, 0, 2);
            // The radius follows the larger scale of the two axes across the capsule, and the
            // height the scale along it.
            float rs = d == 0 ? std::max(s.y, s.z) : (d == 1 ? std::max(s.x, s.z) : std::max(s.x, s.y));
            float r = std::max(std::fabs(cc.radius) * rs, 1e-4f);
            float h = std::fabs(cc.height) * s[d];
            // The collider's height includes the round ends, while Bullet takes the straight
            // middle alone: height 2 with radius 0.5 leaves 1. A height below the diameter leaves
            // 0, which is a sphere.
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
            // Nothing usable came from the collider; buildBody() then goes on without this part.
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
                // The weight is the volume of the box around the points, not of the hull, so a
                // wedge weighs in like the block that encloses it.
                Vector3 ext = hi - lo;
                *volume = ext.x * ext.y * ext.z;
                return std::make_unique<HullShape>(points);
            }
            if (tris.empty()) return nullptr;
            std::vector<float> vf;
            // Scaled into the vertices themselves, so the comparison with spare shapes below
            // covers the scale as well.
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
                // Bullet's mesh object holds the addresses of these buffers. Moving a vector hands
                // over its buffer without relocating it, so the addresses stay good; a copy would
                // break them.
                b.meshVerts.push_back(std::move(it->verts));
                b.meshTris.push_back(std::move(it->tris));
                b.meshes.push_back(std::move(it->mesh));
                std::unique_ptr<btCollisionShape> shape = std::move(it->shape);
                // Taken out of the list, so a second body with the same triangles does not claim
                // the same shape.
                spareMeshes.erase(it);
                return shape;
            }
            // The buffers go into the body first and their addresses are taken afterwards, because
            // the mesh object refers to them instead of copying. If the outer vectors grow later,
            // the inner ones are moved and keep their buffers.
            b.meshVerts.push_back(std::move(vf));
            b.meshTris.push_back(std::move(tris));
            auto& V = b.meshVerts.back();
            auto& T = b.meshTris.back();
            auto mesh = std::make_unique<btTriangleIndexVertexArray>(static_cast<int>(T.size() / 3), T.data(),
                                                                     static_cast<int>(3 * sizeof(int)),
                                                                     static_cast<int>(V.size() / 3), V.data(),
                                                                     static_cast<int>(3 * sizeof(float)));
            // Builds the search tree over the triangles here, which is the work a spare shape
            // saves. The shape points at the mesh object, so that is handed to the body as well.
            auto shape = std::make_unique<btBvhTriangleMeshShape>(mesh.get(), true);
            b.meshes.push_back(std::move(mesh));
            return shape;
        }
    }
    return nullptr;
}

// Sums up what a part's shape depends on. buildBody() stores the result and step() compares a
// fresh one with it; a difference means a rebuild. Slots 0 to 5 hold kind, trigger flag, layer and
// scale, 6 to 11 the fields of the kind, and 12 to 18 the pose inside the body. Unused slots stay
// zero, so they compare equal.
ShapeSig PhysicsWorld::Impl::signature(const Collider& c, const Body& b) const {
    ShapeSig s;
    float* v = s.v;
    v[0] = static_cast<float>(c.kind());
    v[1] = c.isTrigger ? 1.f : 0.f;
    v[2] = static_cast<float>(b.go ? b.go->layer() : 0);
    const Transform& t = c.gameObject().transform();
    Vector3 sc = t.lossyScale();
    v[3] = sc.x, v[4] = sc.y, v[5] = sc.z;
    switch (c.kind()) {
        case Collider::Kind::Box: {
            auto& x = static_cast<const BoxCollider&>(c);
            v[6] = x.center.x, v[7] = x.center.y, v[8] = x.center.z, v[9] = x.size.x, v[10] = x.size.y, v[11] = x.size.z;
            break;
        }
        case Collider::Kind::Sphere: {
            auto& x = static_cast<const SphereCollider&>(c);
            v[6] = x.center.x, v[7] = x.center.y, v[8] = x.center.z, v[9] = x.radius;
            break;
        }
        case Collider::Kind::Capsule: {
            auto& x = static_cast<const CapsuleCollider&>(c);
            v[6] = x.center.x, v[7] = x.center.y, v[8] = x.center.z, v[9] = x.radius, v[10] = x.height;
            v[11] = static_cast<float>(x.direction);
            break;
        }
        case Collider::Kind::Mesh: {
            auto& x = static_cast<const MeshCollider&>(c);
            v[6] = x.convex ? 1.f : 0.f;
            v[7] = static_cast<float>(x.vertices.size());
            v[8] = static_cast<float>(x.triangles.size());
            // The hash is cut to 24 bits because a float holds whole numbers of that size exactly.
            v[9] = static_cast<float>(std::hash<std::string>{}(x.primitive) & 0xffffff);
            v[10] = x.vertices.empty() ? 0.f : x.vertices.front().x + x.vertices.back().z;
            break;
        }
    }
    // A collider on the body's own object keeps zeros here. Static bodies and triggers sit on
    // their collider's object, so they have no pose inside a body to record.
    if ((b.kind == BodyKind::Dynamic || b.kind == BodyKind::Kinematic) && b.go && &c.gameObject() != b.go) {
        // The pose in the body's frame, composed from the local transforms below its root: exact
        // while nothing moves inside the body. (From world poses it changes in the last bits as
        // the body moves, and every step looked like a changed shape and rebuilt the body.)
        const Transform& root = b.go->transform();
        Vector3 p(0.f);
        Quaternion q = quat::identity();
        for (const Transform* x = &t; x && x != &root; x = x->parent()) {
            // Climbs from the collider to the root, wrapping the result in one parent after
            // another. A collider at local x = 1 under an object at x = 3 with scale 2 ends at 3 +
            // 2 * 1 = 5.
            p = x->localPosition() + x->localRotation() * (x->localScale() * p);
            q = x->localRotation() * q;
        }
        v[12] = p.x, v[13] = p.y, v[14] = p.z, v[15] = q.x, v[16] = q.y, v[17] = q.z, v[18] = q.w;
    }
    // Compared as an address only, so it does no harm if the material it pointed to is gone by
    // then.
    s.material = c.sharedMaterial.get();
    return s;
}

// Builds one body, links it with its components and puts it into the world. With an owner and no
// trigger flag, `parts` may hold several colliders or none and becomes the rigid body's shape.
// Otherwise the first entry alone is used, as a static body or a trigger. The parts must not
// belong to a live body any more, since their links are overwritten.
void PhysicsWorld::Impl::buildBody(Rigidbody* owner, GameObject* root, std::vector<Collider*> parts, bool trigger) {
    auto bp = std::make_unique<Body>();
    Body& b = *bp;
    b.owner = owner;
    b.go = root;
    // The layer is that of the root object, so child colliders of a rigid body collide by its
    // layer and not their own.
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
            // The part is left out and the rest of the body is still built.
            if (shape->isConcave() && b.kind == BodyKind::Dynamic) {
                log::warn("MeshCollider on '{}': a triangle mesh cannot move with a non-kinematic rigid body; mark it convex",
                          c->gameObject().path());
                continue;
            }
            // Going through the world point applies the child's own scale to the centre.
            // Subtracting the root and undoing its rotation gives the place in the body's frame:
            // world x = 5 under an unrotated root at x = 3 gives 2.
            Vector3 wp = ct.TransformPoint(colliderCenter(*c));
            kids.push_back({c, std::move(shape), inv * (wp - rootPos), inv * ct.rotation(), vol});
        }
        // Centre of mass: computed from the shapes unless the game set one.
        Vector3 autoCom(0.f);
        float totalVol = 0;
        for (auto& k : kids) {
            // Parts count by volume: 1 at x = 0 and 3 at x = 4 put the centre at x = 3.
            autoCom += k.pos * k.volume;
            totalVol += k.volume;
        }
        autoCom = totalVol > 0 ? autoCom / totalVol : Vector3(0.f);
        // A centre given before the body first existed (scene file, code) counts as set.
        if (!owner->comExplicit_ && !owner->comKnown_ && owner->centerOfMass != Vector3(0.f)) owner->comExplicit_ = true;
        // Written back to the component, so that applySettings() can tell a value set by the game
        // later from the one computed here.
        if (!owner->comExplicit_) owner->centerOfMass = autoCom;
        const Vector3 com = owner->centerOfMass;
        owner->appliedCom_ = com;
        owner->comKnown_ = true;
        // Bullet turns a body about its origin, which must be the centre of mass. One shape may
        // serve directly only if it is convex, has its centre there and is not rotated against the
        // body.
        const bool single = kids.size() == 1 && !owner->forceCompound_ && kids[0].shape->isConvex() &&
                            vec::SqrMagnitude(kids[0].pos - com) < 1e-12f && std::fabs(kids[0].rot.w) > 1.f - 1e-7f;
        if (kids.empty()) {
            // Bullet needs a shape even for a rigid body without colliders. Such a body moves and
            // falls but touches nothing, and gets a made-up inertia below.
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
                // Children sit relative to the centre of mass. The compound keeps bare pointers to
                // them, so the body owns the shapes.
                cmp->addChildShape(bt(k.pos - com, k.rot), k.shape.get());
                b.parts.push_back(k.c);
                b.owned.push_back(std::move(k.shape));
            }
            b.top = std::move(cmp);
            b.compound = true;
        }
        // A mass of zero would make the body static for Bullet.
        mass = std::max(owner->mass, 1e-7f);
        if (!kids.empty()) b.top->calculateLocalInertia(mass, inertia);
        else inertia = btVector3(mass * 0.1f, mass * 0.1f, mass * 0.1f);
        // The Bullet pose is that of the centre of mass, not of the object. syncPoses() applies
        // the same shift and writeBack() takes it off again.
        pose = bt(rootPos + rootRot * com, rootRot);
    } else {
        Collider* c = parts.at(0);
        b.kind = trigger ? BodyKind::Trigger : BodyKind::Static;
        float vol = 0;
        auto shape = makeShape(*c, rt.lossyScale(), b, &vol);
        // Without a shape there is no body: the record is dropped, and the collider stays
        // registered with nothing simulated.
        if (!shape) return;
        b.top = std::move(shape);
        b.parts.push_back(c);
        // Local units; syncPoses() multiplies it by the object's scale each time it poses the
        // body.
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
    // Both kind flags are cleared first and then set afresh, because Bullet marks a body of zero
    // mass as static by itself.
    int flags = (r.getCollisionFlags() & ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT)) |
                btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
    if (b.kind == BodyKind::Trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    // A trigger on a rigid body travels with it, so it counts as kinematic. One without a rigid
    // body is static like a wall, and syncPoses() moves it when its transform changes.
    if (b.kind == BodyKind::Kinematic || (b.kind == BodyKind::Trigger && owner)) {
        flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
        r.setActivationState(DISABLE_DEACTIVATION);
    } else if (b.kind != BodyKind::Dynamic) {
        flags |= btCollisionObject::CF_STATIC_OBJECT;
    }
    r.setCollisionFlags(flags);
    r.setWorldTransform(pose);
    // Equal to the world pose, so that a kinematic body shows no speed from a leap out of nowhere
    // at its first step.
    r.setInterpolationWorldTransform(pose);
    applyBodySurface(b);
    for (size_t i = 0; i < b.parts.size(); ++i) {
        b.parts[i]->body_ = &b;
        b.parts[i]->part_ = b.compound ? static_cast<int>(i) : -1;
        // Taken after kind and root object are set, since signature() reads both to decide whether
        // the pose inside the body belongs in.
        b.sigs.push_back(signature(*b.parts[i], b));
    }
    b.lastPos = rootPos;
    b.lastRot = rootRot;
    if (owner && !trigger) {
        owner->body_ = &r;
        owner->bodyRec_ = &b;
        owner->appliedKinematic_ = owner->isKinematic;
        owner->appliedMass_ = owner->mass;
        // No set of constraint flags gives -1, so applySettings() puts them on the new body in any
        // case, and can tell this first time from a later change.
        owner->appliedConstraints_ = -1;
        owner->appliedGravity_ = owner->useGravity;
        // A new Bullet body has no sweep set up. Recording that state lets applySettings() add one
        // if the rigid body asks for it.
        owner->appliedCcd_ = CollisionDetectionMode::Discrete;
        if (!owner->useGravity) r.setFlags(r.getFlags() | BT_DISABLE_WORLD_GRAVITY);
        if (b.kind == BodyKind::Dynamic) {
            // Carries on with the velocities that destroyBody() saved.
            r.setLinearVelocity(bt(owner->pendingVel_));
            r.setAngularVelocity(bt(owner->pendingAngVel_));
        }
    }
    addBodyToWorld(b);
    if (owner && !trigger) {
        applySettings(*owner, b);
        // Honoured once: after the request is cleared, a later build leaves the body awake.
        if (owner->sleepRequest_) {
            r.setActivationState(ISLAND_SLEEPING);
            owner->sleepRequest_ = false;
        }
    }
    bodies.push_back(std::move(bp));
}

// Works out which bodies should exist, keeps those that already match, takes down the others and
// builds what is lacking. One added collider thus costs one body and not the whole level. Order
// matters: bodies come down before new ones are built, so that velocities and mesh shapes can pass
// from the old to the new.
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
    // Instance ids give the bodies and their parts an order that does not depend on who registered
    // first. The comparison of part lists below needs that steady order too.
    std::sort(cols.begin(), cols.end(), [](Collider* a, Collider* b) { return a->instanceId() < b->instanceId(); });
    std::vector<Wanted> wanted;
    std::vector<Rigidbody*> rbs = rigidbodies;
    std::sort(rbs.begin(), rbs.end(), [](Rigidbody* a, Rigidbody* b) { return a->instanceId() < b->instanceId(); });
    // Each rigid body gets an entry even without colliders, and these come first so that the
    // collider loop finds its owner's entry.
    for (Rigidbody* rb : rbs) wanted.push_back({rb, &rb->gameObject(), {}, false});
    for (WheelCollider* wc : wheels) {
        Rigidbody* rb = wc->gameObject().GetComponentInParent<Rigidbody>();
        wc->rb_ = rb && rb->physics_ ? rb : nullptr;
    }
    for (Collider* c : cols) {
        Rigidbody* rb = findOwner(*c);
        // An owner that is not registered with physics yet is ignored, and the collider is static
        // for now. Registering it marks the structure dirty, which sorts this out.
        if (rb && !rb->physics_) rb = nullptr;
        c->rb_ = rb;
        // Triggers get a body of their own, so they add neither mass nor solid surface to the
        // rigid body they ride on.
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
                // One wish is met by one body; a second match would leave two bodies for the same
                // thing.
                if (kept[i]) continue;
                const Wanted& s = wanted[i];
                bool trig = b.kind == BodyKind::Trigger;
                if (s.trigger != trig || s.owner != b.owner || s.root != b.go) continue;
                if (!trig && s.owner) {
                    // The whole list has to agree, order included, because the colliders keep
                    // their index into the compound.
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
        // Only a body that is one triangle mesh gives its shape away. By now destroyBody() has
        // taken it out of the Bullet world, so nothing there still uses the shape.
        if (!b.compound && b.parts.size() == 1 && b.top && b.top->getShapeType() == TRIANGLE_MESH_SHAPE_PROXYTYPE &&
            b.meshes.size() == 1 && b.meshVerts.size() == 1 && b.meshTris.size() == 1)
            spareMeshes.push_back({std::move(b.meshVerts[0]), std::move(b.meshTris[0]), std::move(b.meshes[0]), std::move(b.top)});
    }
    // Frees the bodies taken down above.
    bodies = std::move(keep);
    for (size_t i = 0; i < wanted.size(); ++i) {
        if (kept[i]) continue;
        Wanted& s = wanted[i];
        buildBody(s.owner, s.root, std::move(s.parts), s.trigger);
    }
    spareMeshes.clear();
}

// Shifts the centre of mass inside a compound without moving it in the world. Children move one
// way in the body's frame while the body's origin moves the other way. For a centre going from y =
// 0 to y = -0.5, the children rise by 0.5 against the origin and the origin sinks by 0.5.
void PhysicsWorld::Impl::applyCom(Rigidbody& rb, Body& b, const Vector3& com) {
    if (!b.compound) {
        rb.appliedCom_ = com;
        return;
    }
    auto* cmp = static_cast<btCompoundShape*>(b.top.get());
    const btVector3 delta = bt(com - rb.appliedCom_);
    for (int i = 0; i < cmp->getNumChildShapes(); ++i) {
        btTransform t = cmp->getChildTransform(i);
        t.setOrigin(t.getOrigin() - delta);
        // With false the box is not recomputed for each child; one call after the loop does it.
        cmp->updateChildTransform(i, t, false);
    }
    cmp->recalculateLocalAabb();
    btTransform w = b.rb->getWorldTransform();
    w.setOrigin(w.getOrigin() + w.getBasis() * delta);
    b.rb->setWorldTransform(w);
    b.rb->setInterpolationWorldTransform(w);
    rb.appliedCom_ = com;
    // Differs from a real mass, so the mass block of applySettings() runs and computes the inertia
    // for the shifted parts.
    rb.appliedMass_ = -1;  // inertia follows
}

// Compares each setting with the value last applied and touches Bullet only for those that differ,
// so calling it at each step is cheap. The centre of mass comes first because changing it also
// invalidates the inertia, which the mass block further down then renews.
void PhysicsWorld::Impl::applySettings(Rigidbody& rb, Body& b) {
    btRigidBody& r = *b.rb;
    if (rb.centerOfMass != rb.appliedCom_) {
        rb.comExplicit_ = true;
        applyCom(rb, b, rb.centerOfMass);
    }
    if (rb.isKinematic != rb.appliedKinematic_) {
        // Switching in the middle of the simulation: out of the world, new flags and mass, back in.
        dyn->removeRigidBody(&r);
        // The body starts at rest in its new role, whichever way it was switched.
        r.setLinearVelocity(btVector3(0, 0, 0));
        r.setAngularVelocity(btVector3(0, 0, 0));
        if (rb.isKinematic) {
            r.setMassProps(0, btVector3(0, 0, 0));  // (this marks the body static; kinematic it is)
            r.setCollisionFlags((r.getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT) |
                                btCollisionObject::CF_KINEMATIC_OBJECT);
            r.setActivationState(DISABLE_DEACTIVATION);
            b.kind = BodyKind::Kinematic;
        } else {
            const float m = std::max(rb.mass, 1e-7f);
            btVector3 in(m * 0.1f, m * 0.1f, m * 0.1f);
            if (!b.parts.empty()) b.top->calculateLocalInertia(m, in);
            r.setMassProps(m, in);
            r.setCollisionFlags(r.getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT));
            r.updateInertiaTensor();
            // Set before the body goes back in, since addBodyToWorld() and the pair filter decide
            // by the kind.
            b.kind = BodyKind::Dynamic;
            r.forceActivationState(ACTIVE_TAG);
            r.setDeactivationTime(0);
            // Mass and inertia are done, so the block below has nothing left to do.
            rb.appliedMass_ = rb.mass;
        }
        // Makes the previous pose equal to the current one, so no speed is derived from the
        // switch.
        r.setInterpolationWorldTransform(r.getWorldTransform());
        rb.appliedKinematic_ = rb.isKinematic;
        // Adding it back makes Bullet form its pairs anew: a body now kinematic no longer pairs
        // with static ones.
        addBodyToWorld(b);
    }
    if (b.kind == BodyKind::Dynamic && rb.mass != rb.appliedMass_) {
        float m = std::max(rb.mass, 1e-7f);
        btVector3 in(m * 0.1f, m * 0.1f, m * 0.1f);
        if (!b.parts.empty()) b.top->calculateLocalInertia(m, in);
        r.setMassProps(m, in);
        r.updateInertiaTensor();
        // Bullet stores gravity as a force, that is acceleration times mass, so it is set again
        // for the new mass.
        if (!rb.useGravity) r.setGravity(btVector3(0, 0, 0));
        else r.setGravity(dyn->getGravity());
        rb.appliedMass_ = rb.mass;
    }
    if (rb.useGravity != rb.appliedGravity_) {
        if (rb.useGravity) {
            // The flag keeps Bullet from putting the world's gravity on this body by itself, and
            // has to go before the body follows that gravity again.
            r.setFlags(r.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
            r.setGravity(dyn->getGravity());
        } else {
            r.setFlags(r.getFlags() | BT_DISABLE_WORLD_GRAVITY);
            r.setGravity(btVector3(0, 0, 0));
        }
        // A sleeping body would otherwise hang where it is until something touched it.
        r.activate(true);
        rb.appliedGravity_ = rb.useGravity;
    }
    if (rb.constraints != rb.appliedConstraints_) {
        const int c = rb.constraints;
        // A factor of 0 cancels pushes along that axis: freezing y alone gives (1, 0, 1).
        r.setLinearFactor(btVector3((c & FreezePositionX) ? 0.f : 1.f, (c & FreezePositionY) ? 0.f : 1.f,
                                    (c & FreezePositionZ) ? 0.f : 1.f));
        r.setAngularFactor(btVector3((c & FreezeRotationX) ? 0.f : 1.f, (c & FreezeRotationY) ? 0.f : 1.f,
                                     (c & FreezeRotationZ) ? 0.f : 1.f));
        // The -1 left by buildBody() means a first application, which is no reason to wake the
        // body.
        if (rb.appliedConstraints_ >= 0) r.activate(true);
        rb.appliedConstraints_ = c;
    }
    if (rb.collisionDetectionMode != rb.appliedCcd_) {
        if (rb.collisionDetectionMode == CollisionDetectionMode::Discrete) {
            r.setCcdMotionThreshold(0);
            r.setCcdSweptSphereRadius(0);
        } else {
            btVector3 lo, hi;
            b.top->getAabb(btTransform::getIdentity(), lo, hi);
            btVector3 ext = hi - lo;
            // Bullet sweeps a body only when it travels further than the threshold in one step. A
            // smallest side of 0.4 gives a threshold of 0.1 and a sweep sphere of 0.16, which fits
            // inside the shape. The lower limit keeps both above zero for flat shapes.
            float smallest = std::max(0.01f, std::min({ext.x(), ext.y(), ext.z()}));
            r.setCcdMotionThreshold(smallest * 0.25f);
            r.setCcdSweptSphereRadius(smallest * 0.4f);
        }
        rb.appliedCcd_ = rb.collisionDetectionMode;
    }
}

// Brings transforms into Bullet before a step. Static bodies and triggers follow their object. A
// dynamic body is touched only if the game moved it since the last write, which shows as a
// difference from lastPos and lastRot. Kinematic bodies are handled at each step, because their
// speed comes from the previous pose. The second loop decides which riding triggers may rest.
void PhysicsWorld::Impl::syncPoses() {
    for (auto& bp : bodies) {
        Body& b = *bp;
        btRigidBody& r = *b.rb;
        const Transform& t = b.go->transform();
        if (b.kind == BodyKind::Static || b.kind == BodyKind::Trigger) {
            // Most of the level never moves: the same pose as last step needs no comparing.
            const uint32_t serial = t.poseSerial();
            if (serial == b.poseSerial) continue;
            b.poseSerial = serial;
            Vector3 p = t.position();
            Quaternion q = t.rotation();
            if (samePose(p, q, b.lastPos, b.lastRot)) continue;
            // The collider's centre is in local units, so scale, rotation and position are applied
            // in that order.
            btTransform w = bt(p + q * (b.offset * t.lossyScale()), q);
            r.setWorldTransform(w);
            r.setInterpolationWorldTransform(w);
            dyn->updateSingleAabb(&r);
            b.lastPos = p;
            b.lastRot = q;
            // A riding trigger that moved wakes itself alone. Other moves may bring a body under a
            // resting trigger, so those wake all of them.
            if (b.kind == BodyKind::Trigger && b.owner) b.movedThisStep = true;
            else wakeTriggers = true;
            continue;
        }
        // Dynamic and kinematic bodies are built for a rigid body, so the owner is set here.
        Rigidbody& rb = *b.owner;
        const Vector3 com = rb.appliedCom_;
        Vector3 p = t.position();
        Quaternion q = t.rotation();
        bool teleport = !samePose(p, q, b.lastPos, b.lastRot);
        // A requested move wins over whatever the transform says, and each request is used up by
        // one step.
        if (rb.hasMove_) p = rb.movePos_;
        if (rb.hasRotMove_) q = glm::normalize(rb.moveRot_);
        const bool moved = rb.hasMove_ || rb.hasRotMove_;
        rb.hasMove_ = rb.hasRotMove_ = false;
        btTransform w = bt(p + q * com, q);
        if (b.kind == BodyKind::Kinematic) {
            // Bullet derives the kinematic velocity from the previous pose; a transform set
            // directly is a teleport (no velocity), MovePosition a motion.
            if (teleport && !moved && vec::Distance(p, b.lastPos) > 1.f) {
                // Both poses are equal, so no speed results. A jump of 2 units lands here; a shift
                // of 0.1 takes the next branch and, at a step of 0.02 s, pushes at 5 units a
                // second.
                r.setWorldTransform(w);
                r.setInterpolationWorldTransform(w);
            } else if (teleport && !moved) {
                // Small steps of a transform moved by the game (platforms, animation) push like motion.
                r.setInterpolationWorldTransform(r.getWorldTransform());
                r.setWorldTransform(w);
            } else if (moved) {
                r.setInterpolationWorldTransform(r.getWorldTransform());
                r.setWorldTransform(w);
                // writeBack() handles dynamic bodies only, so the object of a kinematic one is
                // moved here.
                b.go->transform().setPositionAndRotation(p, q);
            } else {
                r.setInterpolationWorldTransform(r.getWorldTransform());
            }
            // A mover that stands still this step rests: the physics skips its box and speed,
            // and what rests on it may rest too. It wakes what it touches when it moves again.
            if (teleport || moved) {
                r.forceActivationState(DISABLE_DEACTIVATION);
            } else if (r.getActivationState() != ISLAND_SLEEPING) {
                r.setLinearVelocity(btVector3(0, 0, 0));
                r.setAngularVelocity(btVector3(0, 0, 0));
                r.forceActivationState(ISLAND_SLEEPING);
            }
        } else if (teleport || moved) {
            // The velocity is left alone: a dynamic body put elsewhere by the game keeps its
            // motion.
            r.setWorldTransform(w);
            r.setInterpolationWorldTransform(w);
            r.activate(true);
        }
        if (teleport || moved) dyn->updateSingleAabb(&r);
        if (b.kind == BodyKind::Kinematic && (teleport || moved)) {
            // Read back instead of using p and q, so that rounding in the transform does not look
            // like another move at the next step.
            b.lastPos = t.position();
            b.lastRot = t.rotation();
        }
    }
    // A trigger riding on a rigid body rests while it stands still: the physics then skips its
    // box and its overlap tests with the static world (a bridge's zone lying on the road was
    // tested against the road's triangles at every step). Whatever moves or is awake still
    // meets it. It is awake for a step when it moved, and all of them when a body came into the
    // world or a static one moved: an overlap between two resting bodies is found only then.
    for (auto& bp : bodies) {
        Body& b = *bp;
        if (b.kind != BodyKind::Trigger || !b.owner) continue;
        btRigidBody& r = *b.rb;
        if (wakeTriggers || b.movedThisStep) {
            if (r.getActivationState() != DISABLE_DEACTIVATION) r.forceActivationState(DISABLE_DEACTIVATION);
        } else if (r.getActivationState() != ISLAND_SLEEPING) {
            r.forceActivationState(ISLAND_SLEEPING);
        }
        b.movedThisStep = false;
    }
    wakeTriggers = false;
}

// Hands over what the game asked for since the last step, then slows the body by its drag. The
// requests are cleared for kinematic bodies too, so they do not pile up and burst out after a
// switch to dynamic.
void PhysicsWorld::Impl::applyPending(Rigidbody& rb, Body& b, float dt) {
    btRigidBody& r = *b.rb;
    const bool any = rb.force_ != Vector3(0.f) || rb.torque_ != Vector3(0.f) || rb.impulse_ != Vector3(0.f) ||
                     rb.angImpulse_ != Vector3(0.f) || rb.torqueAccel_ != Vector3(0.f) || rb.angVelChange_ != Vector3(0.f);
    if (b.kind == BodyKind::Dynamic && any) {
        r.activate(true);
        // World inertia tensor from the local principal inertia.
        const btMatrix3x3& R = r.getWorldTransform().getBasis();
        btVector3 li = r.getLocalInertia();
        btMatrix3x3 I = R.scaled(li) * R.transpose();
        r.applyCentralForce(bt(rb.force_));
        // Multiplying the angular acceleration by the inertia makes it a torque that has the same
        // effect whatever the body's mass.
        r.applyTorque(bt(rb.torque_) + I * bt(rb.torqueAccel_));
        r.applyCentralImpulse(bt(rb.impulse_));
        r.applyTorqueImpulse(bt(rb.angImpulse_));
        // This sets the velocity directly, past Bullet's own handling of frozen axes, so the
        // angular factor is applied by hand.
        if (rb.angVelChange_ != Vector3(0.f))
            r.setAngularVelocity(r.getAngularVelocity() + bt(rb.angVelChange_) * r.getAngularFactor());
    }
    rb.force_ = rb.torque_ = rb.impulse_ = rb.angImpulse_ = rb.torqueAccel_ = rb.angVelChange_ = Vector3(0.f);
    if (b.kind != BodyKind::Dynamic || !r.isActive()) return;
    // A drag of 0.5 at a step of 0.02 s keeps 0.99 of the speed. The limit at 0 stops a very large
    // drag from turning the motion round.
    const float lin = std::max(0.f, 1.f - rb.drag * dt);
    const float ang = std::max(0.f, 1.f - rb.angularDrag * dt);
    if (lin != 1.f) r.setLinearVelocity(r.getLinearVelocity() * lin);
    if (ang != 1.f) r.setAngularVelocity(r.getAngularVelocity() * ang);
}

// Brings the result of the step back into the transforms of the dynamic bodies, and notes the pose
// before and after it for showInterpolated().
void PhysicsWorld::Impl::writeBack() {
    for (auto& bp : bodies) {
        Body& b = *bp;
        if (b.kind != BodyKind::Dynamic) continue;
        btRigidBody& r = *b.rb;
        Rigidbody& rb = *b.owner;
        // Angular speed limit.
        btVector3 w = r.getAngularVelocity();
        const float maxW = std::max(0.f, rb.maxAngularVelocity);
        // Keeps the axis and cuts the speed: 14 with a limit of 7 is halved. A speed of zero does
        // not pass the test, so the division is sound.
        if (w.length2() > maxW * maxW) r.setAngularVelocity(w * (maxW / w.length()));
        Transform& tr = b.go->transform();
        // Where this step started, for the in-between poses.
        b.prevPos = tr.position();
        b.prevRot = tr.rotation();
        // A body asleep whose transform already holds the simulated pose needs no write.
        if (!r.isActive() && samePose(b.lastPos, b.lastRot, b.prevPos, b.prevRot)) continue;
        const btTransform& t = r.getWorldTransform();
        Quaternion q = glm::normalize(gq(t.getRotation()));
        // The reverse of the shift in syncPoses(): with an upright body, a centre of mass at y = 1
        // and a Bullet origin at y = 5, the object is at y = 4.
        Vector3 p = gv(t.getOrigin()) - q * rb.appliedCom_;
        tr.setPositionAndRotation(p, q);
        // Noted as the transform gives it back, since syncPoses() compares with that and would
        // take rounding for a teleport.
        b.lastPos = tr.position();
        b.lastRot = tr.rotation();
    }
}

// Undoes showInterpolated(), so that the step starts from simulated poses. It runs before the step
// and again inside it; the second run finds the flags cleared and does nothing.
void PhysicsWorld::Impl::restoreSimulatedPoses() {
    for (auto& bp : bodies) {
        Body& b = *bp;
        if (!b.shown) continue;
        b.shown = false;
        Transform& tr = b.go->transform();
        // Moved by the game since it was shown: that pose stands (the step takes it as a teleport).
        if (!samePose(tr.position(), tr.rotation(), b.shownPos, b.shownRot)) continue;
        tr.setPositionAndRotation(b.lastPos, b.lastRot);
    }
}

// Puts a pose for the current frame on the transforms while the simulation keeps its own in
// lastPos and lastRot. What was shown is noted, so that a later difference can be laid to the
// game. `alpha` is how far time has gone from one step to the next.
void PhysicsWorld::Impl::showInterpolated(float alpha, float dt) {
    for (auto& bp : bodies) {
        Body& b = *bp;
        if (b.kind != BodyKind::Dynamic || !b.owner || !b.owner->isActiveAndEnabled()) {
            b.shown = false;
            continue;
        }
        const RigidbodyInterpolation mode = b.owner->interpolation;
        if (mode == RigidbodyInterpolation::None) continue;
        Transform& tr = b.go->transform();
        if (b.shown && !samePose(tr.position(), tr.rotation(), b.shownPos, b.shownRot)) {
            b.shown = false;  // moved by the game: left alone until the next step
            continue;
        }
        // The transform holds neither a shown nor the simulated pose, so the game moved it.
        // Leaving it alone lets the next step take it as a teleport.
        if (!b.shown && !samePose(tr.position(), tr.rotation(), b.lastPos, b.lastRot)) continue;
        Vector3 p;
        Quaternion q;
        if (mode == RigidbodyInterpolation::Interpolate) {
            // Lies between the last two steps and so trails the simulation by up to one step: from
            // x = 2 to x = 3 with alpha 0.25 it shows 2.25.
            p = b.prevPos + (b.lastPos - b.prevPos) * alpha;
            q = glm::normalize(glm::slerp(b.prevRot, b.lastRot, alpha));
        } else {
            const btRigidBody& r = *b.rb;
            // Extrapolation starts at the newest pose and runs on at the present speed for this
            // many seconds.
            const float ahead = alpha * dt;
            p = b.lastPos + gv(r.getLinearVelocity()) * ahead;
            const Vector3 w = gv(r.getAngularVelocity());
            const float angle = glm::length(w) * ahead;
            q = b.lastRot;
            // Besides sparing work, the limit keeps a body without spin from dividing by a zero
            // length.
            if (angle > 1e-6f) q = glm::normalize(glm::angleAxis(angle, w / glm::length(w)) * b.lastRot);
            // The shown origin turns about the centre of mass, as the body does.
            const Vector3 com = b.owner->appliedCom_;
            p += b.lastRot * com - q * com;
        }
        tr.setPositionAndRotation(p, q);
        b.shown = true;
        b.shownPos = tr.position();
        b.shownRot = tr.rotation();
    }
}

void PhysicsWorld::onBeforePhysicsStep() { impl_->restoreSimulatedPoses(); }

// Builds the bodies at load, so the first step does not have to.
void PhysicsWorld::onSceneLoaded() { flush(); }

void PhysicsWorld::onPhysicsDone() {
    const TimeState& t = world_.time();
    const float dt = t.fixedDeltaTime;
    // With 0.005 s left over and steps of 0.02 s, alpha is 0.25. A step length of zero gives 1,
    // the newest pose.
    const float alpha = dt > 0 ? static_cast<float>(std::clamp(t.fixedAccumulator / dt, 0.0, 1.0)) : 1.f;
    impl_->showInterpolated(alpha, dt);
}

// ---- events ----

Collision PhysicsWorld::Impl::makeCollision(const Touch* t, Collider* self, Collider* other, bool selfIsA) const {
    // Tells `self` about `other`. The parties are filled in at all times; contacts, impulse and
    // relative velocity need a touch of the current step.
    Collision col;
    col.collider = other;
    col.rigidbody = other->attachedRigidbody();
    col.gameObject = col.rigidbody ? &col.rigidbody->gameObject() : &other->gameObject();
    col.transform = &col.gameObject->transform();
    // Exits and listeners that turn up late have no touch to read and get the parties alone.
    if (!t) return col;
    const btPersistentManifold* m = t->manifold;
    // Manifold body0 holds the collider that is `a` unless swapped.
    const bool selfIsBody0 = selfIsA != t->swapped;
    const Body* selfBody = static_cast<const Body*>(self->body_);
    const Body* otherBody = static_cast<const Body*>(other->body_);
    for (int j = 0; j < m->getNumContacts(); ++j) {
        const btManifoldPoint& pt = m->getContactPoint(j);
        // The same limit by which gatherAndDeliver() counts solid contacts.
        if (pt.getDistance() > 0.01f) continue;
        Collider* c0 = bodyOf(m->getBody0())->colliderAt(pt.m_index0);
        Collider* c1 = bodyOf(m->getBody1())->colliderAt(pt.m_index1);
        // The manifold belongs to two whole bodies, and with compounds it mixes points of several
        // parts. Only those between these two colliders count.
        if ((selfIsBody0 ? c0 : c1) != self || (selfIsBody0 ? c1 : c0) != other) continue;
        ContactPoint cp;
        cp.point = gv((pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * 0.5f);
        Vector3 n = gv(pt.m_normalWorldOnB);  // from body1 towards body0
        cp.normal = selfIsBody0 ? n : -n;
        cp.thisCollider = self;
        cp.otherCollider = other;
        cp.separation = pt.getDistance();
        // The normal points towards `self`, so the sum is the push that `self` received.
        col.impulse += cp.normal * pt.getAppliedImpulse();
        col.contacts.push_back(cp);
    }
    auto pointVel = [&](const Body* b, const Vector3& p) {
        // Level geometry and triggers count as standing still.
        if (!b || b->kind == BodyKind::Static || b->kind == BodyKind::Trigger) return Vector3(0.f);
        Vector3 c = gv(b->rb->getCenterOfMassPosition());
        if (b->kind == BodyKind::Kinematic)  // its velocity is the motion of this step
            return gv(b->rb->getLinearVelocity()) + glm::cross(gv(b->rb->getAngularVelocity()), p - c);
        // The velocity from before the step, because the solver has already braked the body by
        // now. The spin adds its part at the point: 2 radians a second, 3 units from the axis, is
        // 6 units a second.
        return b->preVel + glm::cross(b->preAngVel, p - c);
    };
    Vector3 at = col.contacts.empty() ? self->gameObject().transform().position() : col.contacts[0].point;
    col.relativeVelocity = pointVel(otherBody, at) - pointVel(selfBody, at);
    return col;
}

namespace {
// The components a collider's events go to: its own object's, and its rigid body's object's.
// Only those whose type overrides the callback are called.
template <typename Fn>
void visitTargets(Collider* self, const char* what, uint32_t callback, Fn fn) {
    GameObject* g1 = &self->gameObject();
    // Looked up before the first callback runs, so a callback that changes the hierarchy does not
    // alter who hears this event.
    Rigidbody* rb = self->attachedRigidbody();
    GameObject* g2 = rb ? &rb->gameObject() : nullptr;
    auto visit = [&](GameObject* go) {
        if (go->isDestroyed() || !go->activeInHierarchy()) return;
        // Goes by index and reads the size each round, because a callback may add components and
        // so move the list in memory.
        for (size_t i = 0; i < go->components().size(); ++i) {
            Component* c = go->components()[i].get();
            if (c->isDestroyed() || !(c->callbacks() & callback)) continue;
            World::guard(*c, what, [&] { fn(*c); });
        }
    };
    visit(g1);
    // A rigid body on the collider's own object would otherwise hear the event twice.
    if (g2 && g2 != g1) visit(g2);
}

// Whether any component the collider's events go to would hear this one.
bool anyListener(Collider* self, uint32_t callback) {
    // Uses the same objects and tests as visitTargets(). The two have to stay in step, or an event
    // would reach a listener for whom no contacts were gathered.
    auto hears = [&](GameObject* go) {
        if (go->isDestroyed() || !go->activeInHierarchy()) return false;
        for (const auto& c : go->components())
            if (!c->isDestroyed() && (c->callbacks() & callback)) return true;
        return false;
    };
    Rigidbody* rb = self->attachedRigidbody();
    return hears(&self->gameObject()) || (rb && &rb->gameObject() != &self->gameObject() && hears(&rb->gameObject()));
}

// Indexed by Event::what: 0 enter, 1 stay, 2 exit.
constexpr uint32_t kCollisionCallback[3] = {kCollisionEnter, kCollisionStay, kCollisionExit};
}  // namespace

void PhysicsWorld::Impl::deliverCollision(Collider* self, Collider* /*other*/, int what, const Collision& col) {
    ++delivering;
    if (what == 0) visitTargets(self, "onCollisionEnter", kCollisionEnter, [&](Component& c) { c.onCollisionEnter(col); });
    else if (what == 1) visitTargets(self, "onCollisionStay", kCollisionStay, [&](Component& c) { c.onCollisionStay(col); });
    else visitTargets(self, "onCollisionExit", kCollisionExit, [&](Component& c) { c.onCollisionExit(col); });
    --delivering;
}

void PhysicsWorld::Impl::deliverTrigger(Collider* self, Collider* other, bool enter) {
    ++delivering;
    if (enter) visitTargets(self, "onTriggerEnter", kTriggerEnter, [&](Component& c) { c.onTriggerEnter(*other); });
    else visitTargets(self, "onTriggerExit", kTriggerExit, [&](Component& c) { c.onTriggerExit(*other); });
    --delivering;
}

// Turns the step's contacts into callbacks in three stages. Contacts are first reduced to one
// touch per pair of colliders. The touches are then compared with the pairs of the last step,
// which yields the events. Delivery comes last, when no Bullet data is being walked any more, so
// callbacks may remove colliders.
void PhysicsWorld::Impl::gatherAndDeliver(float) {
    touches.clear();
    const int n = dispatcher->getNumManifolds();
    for (int i = 0; i < n; ++i) {
        const btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
        const Body* A = bodyOf(m->getBody0());
        const Body* B = bodyOf(m->getBody1());
        if (!A || !B) continue;
        const bool trig = A->kind == BodyKind::Trigger || B->kind == BodyKind::Trigger;
        // Triggers need a real overlap. Solid pairs stay in touch across a gap of up to 0.01, so a
        // body resting 0.005 above the floor does not keep leaving and entering.
        const float threshold = trig ? 0.f : 0.01f;
        for (int j = 0; j < m->getNumContacts(); ++j) {
            const btManifoldPoint& pt = m->getContactPoint(j);
            if (pt.getDistance() > threshold) continue;
            Collider* ca = A->colliderAt(pt.m_index0);
            Collider* cb = B->colliderAt(pt.m_index1);
            if (!ca || !cb || ca == cb) continue;
            // Gives a pair one key whichever side Bullet put first: ids 9 and 4 make the key (4,
            // 9), with swapped set.
            const bool swapped = cb->instanceId() < ca->instanceId();
            PairKey key = swapped ? PairKey{cb->instanceId(), ca->instanceId()} : PairKey{ca->instanceId(), cb->instanceId()};
            bool found = false;
            for (auto& t : touches) {
                if (t.key == key) {
                    found = true;
                    break;
                }
            }
            if (!found) {
                PairInfo info{swapped ? cb : ca, swapped ? ca : cb, trig || ca->isTrigger || cb->isTrigger};
                touches.push_back({key, info, m, swapped});
            }
        }
    }
    // Puts the touches in the order of the `pairs` map, which the merge below needs. It also makes
    // the order of events independent of Bullet's manifold order.
    std::sort(touches.begin(), touches.end(), [](const Touch& x, const Touch& y) { return x.key < y.key; });

    // The events of this step, built before any callback runs (callbacks may change the world).
    struct Event {
        PairKey key;
        PairInfo info;
        int what;  // 0 enter, 1 stay, 2 exit
        Collision ca, cb;
        bool builtA = false, builtB = false;  // skipped while nobody on that side listens
    };
    std::vector<Event> events;
    events.reserve(touches.size() + pairs.size());
    // The pairs touching now replace the last step's in place: most stay as they were.
    auto it = pairs.begin();
    size_t ti = 0;
    // Walks two sorted lists together. With old pairs 1-2 and 3-4 and touches 1-2 and 3-5, the
    // result is stay for 1-2, exit for 3-4 and enter for 3-5.
    while (it != pairs.end() || ti < touches.size()) {
        const bool takeTouch = ti < touches.size() && (it == pairs.end() || touches[ti].key < it->first || touches[ti].key == it->first);
        if (takeTouch) {
            const Touch& t = touches[ti];
            const bool had = it != pairs.end() && it->first == t.key;
            Event e{t.key, t.info, had ? 1 : 0, {}, {}};
            if (!t.info.trigger) {
                // Contacts are gathered for a side only when one of its components will read them.
                const uint32_t callback = kCollisionCallback[e.what];
                if ((e.builtA = anyListener(t.info.a, callback))) e.ca = makeCollision(&t, t.info.a, t.info.b, true);
                if ((e.builtB = anyListener(t.info.b, callback))) e.cb = makeCollision(&t, t.info.b, t.info.a, false);
            }
            PairInfo keep = t.info;
            // A new pair is not marked until its enter callbacks go out in the loop below.
            keep.entered = had ? it->second.entered : false;
            // Triggers report enter and exit only, so a continued overlap makes no event.
            if (!(t.info.trigger && had)) events.push_back(std::move(e));
            if (had) {
                it->second = keep;
                ++it;
            } else {
                pairs.emplace_hint(it, t.key, keep);
            }
            ++ti;
        } else {
            // No exit goes to a pair whose enter was not delivered.
            if (it->second.entered) {
                Event e{it->first, it->second, 2, {}, {}};
                if (!e.info.trigger) {
                    e.ca = makeCollision(nullptr, e.info.a, e.info.b, true);
                    e.cb = makeCollision(nullptr, e.info.b, e.info.a, false);
                    e.builtA = e.builtB = true;
                }
                events.push_back(std::move(e));
            }
            it = pairs.erase(it);
        }
    }

    for (Event& e : events) {
        if (e.what != 2) {
            // A collider switched off by an earlier callback of this step owes no enter/stay.
            if (!e.info.a->physics_ || !e.info.b->physics_) continue;
            // An earlier callback may have removed a collider and with it the pair; there is then
            // nothing to report.
            auto p = pairs.find(e.key);
            if (p == pairs.end()) continue;
            // Marked before the callbacks run: if one of them switches a collider off, owedExits()
            // sees that the exit is due.
            p->second.entered = true;
        }
        if (e.info.trigger) {
            deliverTrigger(e.info.a, e.info.b, e.what == 0);
            deliverTrigger(e.info.b, e.info.a, e.what == 0);
        } else {
            // A listener added by an earlier callback of this step hears the event without its
            // contact points (the step's contacts may be gone by now).
            const uint32_t callback = kCollisionCallback[e.what];
            if (!e.builtA && anyListener(e.info.a, callback)) e.ca = makeCollision(nullptr, e.info.a, e.info.b, true);
            deliverCollision(e.info.a, e.info.b, e.what, e.ca);
            if (!e.builtB && anyListener(e.info.b, callback)) e.cb = makeCollision(nullptr, e.info.b, e.info.a, false);
            deliverCollision(e.info.b, e.info.a, e.what, e.cb);
        }
    }
}

// Ends the touches of a collider that leaves the world and tells both sides. Pairs are erased
// first and exits sent afterwards from a separate list, because a callback may remove further
// colliders and change the map during the walk.
void PhysicsWorld::Impl::owedExits(Collider& c) {
    std::vector<PairInfo> owed;
    for (auto it = pairs.begin(); it != pairs.end();) {
        if (it->second.a == &c || it->second.b == &c) {
            if (it->second.entered) owed.push_back(it->second);
            it = pairs.erase(it);
        } else {
            ++it;
        }
    }
    for (const PairInfo& p : owed) {
        if (p.trigger) {
            deliverTrigger(p.a, p.b, false);
            deliverTrigger(p.b, p.a, false);
        } else {
            deliverCollision(p.a, p.b, 2, makeCollision(nullptr, p.a, p.b, true));
            deliverCollision(p.b, p.a, 2, makeCollision(nullptr, p.b, p.a, false));
        }
    }
}


// ================= PhysicsWorld =================

PhysicsWorld::PhysicsWorld(World& world) : world_(world), impl_(std::make_unique<Impl>(*this)) {}
PhysicsWorld::~PhysicsWorld() = default;

btDiscreteDynamicsWorld& PhysicsWorld::bullet() { return *impl_->dyn; }
size_t PhysicsWorld::bodyCount() const { return impl_->bodies.size(); }
Vector3 PhysicsWorld::gravity() const { return gv(impl_->dyn->getGravity()); }
void PhysicsWorld::setGravity(const Vector3& g) {
    impl_->dyn->setGravity(bt(g));
    for (auto& b : impl_->bodies) {
        if (b->kind != BodyKind::Dynamic || !b->owner) continue;
        // Set body by body so that sleeping ones and those without gravity are covered as well;
        // waking them lets the new direction take effect.
        b->rb->setGravity(b->owner->useGravity ? bt(g) : btVector3(0, 0, 0));
        b->rb->activate(true);
    }
}

namespace {
// Compares addresses and does not read through `rec` until it is found among the living bodies.
// The whole body goes even if one part of it is leaving; the other parts return with the rebuild.
void dropBodyOf(PhysicsWorld::Impl& m, void* rec) {
    if (!rec) return;
    auto it = std::find_if(m.bodies.begin(), m.bodies.end(), [&](const std::unique_ptr<Body>& b) { return b.get() == rec; });
    if (it == m.bodies.end()) return;
    m.destroyBody(**it);
    m.bodies.erase(it);
    m.structureDirty = true;
}
}  // namespace

// Only registers; the body is built by the next flush(), so adding many colliders costs one
// rebuild. A second call does nothing.
void PhysicsWorld::addCollider(Collider& c) {
    if (c.physics_ == this) return;
    c.physics_ = this;
    impl_->colliders.push_back(&c);
    impl_->structureDirty = true;
}

// The way out for a collider whose object still exists: exits that are due are still delivered.
// forgetCollider() is the silent version.
void PhysicsWorld::removeCollider(Collider& c) {
    if (c.physics_ != this) return;
    auto& v = impl_->colliders;
    v.erase(std::remove(v.begin(), v.end(), &c), v.end());
    c.physics_ = nullptr;
    // At once: nothing may keep pointing at a collider that is about to go. The rest of its
    // body is rebuilt at the next step or query.
    dropBodyOf(*impl_, c.body_);
    impl_->structureDirty = true;
    // After the removal is complete, because the callbacks may call back into this world and must
    // not find the collider there.
    impl_->owedExits(c);
    impl_->forgetGround(c);
}

// Used by the destructor, when `c` can no longer take part in callbacks. Its pairs are erased
// without exits.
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

// Clears each pointer to the rigid body held by wheels, colliders and bodies. Its colliders stay
// registered and find a new owner, or become static, at the next rebuild.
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
        // Dropping erases entry i and moves the next one into its place, so i goes up only when
        // nothing was dropped.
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
    // Inserted by instance id, so the wheels are stepped in the same order whichever was enabled
    // first.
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
        // Goes through removal with exits while the object is still there. The collider's
        // destructor then finds itself unregistered and does nothing.
        if (auto* c = dynamic_cast<Collider*>(comp.get())) removeCollider(*c);
        else if (auto* rb = dynamic_cast<Rigidbody*>(comp.get())) removeRigidbody(*rb);
        else if (auto* w = dynamic_cast<WheelCollider*>(comp.get())) removeWheel(*w);
    }
}

// Run by step(), scene loading and each query, so that those see colliders added or removed just
// before.
void PhysicsWorld::flush() {
    if (impl_->structureDirty) impl_->rebuild();
}

void PhysicsWorld::onPhysicsStep() { step(world_.time().fixedDeltaTime); }

// One simulation step of `dt` seconds. Changed shapes are found before flush(), settings come
// before poses because the pose depends on the centre of mass, and callbacks run last, when the
// transforms hold the new poses.
void PhysicsWorld::step(float dt) {
    Impl& m = *impl_;
    m.restoreSimulatedPoses();
    // Bullet consults the filter when a pair is formed, so taking each body out and adding it back
    // applies the new matrix to bodies that already touch.
    if (m.layerVersion != g_layerVersion) {
        m.layerVersion = g_layerVersion;
        for (auto& b : m.bodies) {
            m.dyn->removeRigidBody(b->rb.get());
            m.addBodyToWorld(*b);
        }
    }
    // A centre of mass moved off a single shape used directly: that body becomes a compound.
    for (Rigidbody* rb : m.rigidbodies) {
        Body* b = m.bodyOfRigidbody(*rb);
        if (b && !b->compound && !b->parts.empty() && rb->centerOfMass != rb->appliedCom_) {
            // Stays set, so later builds keep choosing a compound, whose parts applyCom() can
            // shift.
            rb->forceCompound_ = true;
            rb->comExplicit_ = true;
            b->dirty = true;
            m.structureDirty = true;
        }
    }
    // Shapes that changed since they were built. A static collider that only got another
    // material (its own copy, read by a wheel's surface check) keeps its body: contacts take
    // their friction and bounciness from the colliders as they are made; the body's own figures
    // follow here. That spares the roads a re-add and a tree build each. A moving body is built
    // again with its new material, as it always was (a small shape; the falling slabs are first
    // read as a wheel reaches them, and the level runs cross their gaps steadier that way).
    for (auto& b : m.bodies) {
        for (size_t i = 0; i < b->parts.size(); ++i) {
            const ShapeSig now = m.signature(*b->parts[i], *b);
            const bool newMaterial = now.material != b->sigs[i].material;
            if (!now.sameShape(b->sigs[i]) || (newMaterial && b->owner)) {
                b->dirty = true;
                m.structureDirty = true;
                break;
            }
            if (newMaterial) {
                b->sigs[i].material = now.material;
                // The body's own figures come from its first part, so the others do not matter
                // here.
                if (i == 0) applyBodySurface(*b);
            }
        }
        if (b->go && b->go->layer() != b->layer) {
            b->dirty = true;
            m.structureDirty = true;
        }
    }
    flush();
    // After flush(), so freshly built bodies are included and records that were replaced are not.
    for (Rigidbody* rb : m.rigidbodies) {
        if (Body* b = m.bodyOfRigidbody(*rb)) m.applySettings(*rb, *b);
    }
    m.syncPoses();
    // After syncPoses(), because the inertia for angular acceleration is turned by the pose the
    // body has in this step.
    for (Rigidbody* rb : m.rigidbodies) {
        if (Body* b = m.bodyOfRigidbody(*rb)) m.applyPending(*rb, *b, dt);
    }
    // Wheels: every suspension first, so that friction sees the body as all springs leave it.
    // Each wheel counts on the other wheels of its body to carry their share of a stop.
    for (WheelCollider* wi : m.wheels) {
        int share = 0;
        // Counts the wheel itself too, so with four wheels on one body each gets 4.
        for (WheelCollider* wj : m.wheels) share += wj->rb_ == wi->rb_ ? 1 : 0;
        m.frictionShare.push_back(share);
    }
    for (size_t i = 0; i < m.wheels.size(); ++i) m.wheels[i]->step(dt, m.frictionShare[i]);
    m.frictionShare.clear();
    for (size_t i = 0; i < m.wheels.size(); ++i) {
        WheelCollider& wi = *m.wheels[i];
        if (!wi.pendingFriction_) continue;
        int share = 0;
        // Counts only wheels with friction pending: if two of four have none, the other two get 2.
        for (WheelCollider* wj : m.wheels) share += (wj->pendingFriction_ && wj->rb_ == wi.rb_) ? 1 : 0;
        m.frictionShare.push_back(share);
    }
    // frictionShare has entries only for wheels with pending friction, so it is read with a
    // counter of its own.
    for (size_t i = 0, k = 0; i < m.wheels.size(); ++i) {
        if (m.wheels[i]->pendingFriction_) m.wheels[i]->applyFriction(dt, m.frictionShare[k++]);
    }
    m.frictionShare.clear();
    for (size_t i = 0; i < m.wheels.size(); ++i) m.wheels[i]->pushFriction();
    for (auto& b : m.bodies) {
        if (b->kind != BodyKind::Dynamic) continue;
        // Noted after forces and wheels and before the solver, which is the speed at impact that
        // makeCollision() reports.
        b->preVel = gv(b->rb->getLinearVelocity());
        b->preAngVel = gv(b->rb->getAngularVelocity());
    }
    // With zero substeps Bullet advances exactly once by dt and keeps no time of its own; the
    // world's clock decides when to step.
    m.dyn->stepSimulation(dt, 0, dt);
    m.writeBack();
    // Queries until the next step see the moving bodies where they now are.
    for (auto& b : m.bodies)
        if (b->kind == BodyKind::Dynamic && b->rb->isActive()) m.dyn->updateSingleAabb(b->rb.get());
    // Last, since the callbacks may move, add or remove what the lines above work on.
    m.gatherAndDeliver(dt);
}

namespace {

constexpr double kNearProbe = 4.0;  // m: a wheel's reach to the ground and some

// Keeps the closest hit of a cast. Its limit shrinks to the best distance found so far, so the
// cast can skip what lies behind it. Of two hits at the same distance the first stays.
struct NearestHit : RayVisitor {
    double max = 0;
    bool found = false;
    ObjectHit best;
    void hit(const ObjectHit& h) override {
        if (found && h.t >= best.t) return;
        best = h;
        found = true;
    }
    double limit() const override { return found ? best.t : max; }
};

// Keeps all hits, so its limit stays at the full length.
struct EveryHit : RayVisitor {
    double max = 0;
    std::vector<ObjectHit> hits;
    void hit(const ObjectHit& h) override { hits.push_back(h); }
    double limit() const override { return max; }
};

// Expects `d` to have length 1, which makes h.t a distance. The point is computed in double, so it
// stays precise far along the ray.
void fillHit(const ObjectHit& h, const Vector3& origin, const Vector3& d, RaycastHit& out) {
    Body* b = bodyOf(h.object);
    out.distance = static_cast<float>(h.t);
    out.point = Vector3(glm::dvec3(origin) + glm::dvec3(d) * h.t);
    out.normal = Vector3(h.normal);
    out.collider = b->colliderAt(h.part);
    out.rigidbody = out.collider ? out.collider->attachedRigidbody() : nullptr;
    out.transform = out.rigidbody ? &out.rigidbody->transform() : (out.collider ? &out.collider->transform() : nullptr);
}

}  // namespace

// Finds the nearest hit and fills `hit` if it is given. Returns false for a direction of no
// length, a distance that is not positive, or a hit on a body without colliders.
bool PhysicsWorld::raycast(const Vector3& origin, const Vector3& direction, float maxDistance, int layerMask,
                           QueryTriggerInteraction triggers, const Rigidbody* ignore, RaycastHit* hit) {
    flush();
    const float len = vec::Magnitude(direction);
    // The tests are negated so that NaN is turned away too.
    if (!(len > 1e-8f) || !(maxDistance > 0)) return false;
    const glm::dvec3 d = glm::normalize(glm::dvec3(direction));
    const QueryFilter filter{layerMask, wantsTriggers(triggers), ignore};
    // The cap gives an infinite distance an end that can be computed with.
    const double length = std::min(double(maxDistance), 1e5);
    NearestHit v;
    // Most long rays (a wheel asking what it stands on) end within a few metres. Their first few
    // metres alone find that nearest hit, without visiting every body the whole length crosses
    // on its way to the sea floor; only a ray that finds nothing there is cast in full.
    if (length > kNearProbe) {
        v.max = kNearProbe;
        castRay(*impl_->broadphase, glm::dvec3(origin), d, v.max, filter, v);
    }
    // Starts at the origin again over the whole length; rays no longer than the probe come here
    // directly.
    if (!v.found) {
        v.max = length;
        castRay(*impl_->broadphase, glm::dvec3(origin), d, v.max, filter, v);
    }
    if (!v.found || !bodyOf(v.best.object)->colliderAt(v.best.part)) return false;
    if (hit) fillHit(v.best, origin, Vector3(d), *hit);
    return true;
}

// Returns the hits along the ray, nearest first. The cast does not deliver them in that order,
// hence the sort at the end.
std::vector<RaycastHit> PhysicsWorld::raycastAll(const Vector3& origin, const Vector3& direction, float maxDistance,
                                                 int layerMask, QueryTriggerInteraction triggers) {
    flush();
    std::vector<RaycastHit> out;
    const float len = vec::Magnitude(direction);
    if (!(len > 1e-8f) || !(maxDistance > 0)) return out;
    const glm::dvec3 d = glm::normalize(glm::dvec3(direction));
    EveryHit v;
    v.max = std::min(double(maxDistance), 1e5);
    castRay(*impl_->broadphase, glm::dvec3(origin), d, v.max, QueryFilter{layerMask, wantsTriggers(triggers), nullptr}, v);
    for (const ObjectHit& h : v.hits) {
        RaycastHit r;
        fillHit(h, origin, Vector3(d), r);
        if (r.collider) out.push_back(r);
    }
    std::sort(out.begin(), out.end(), [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
    return out;
}

// Lists each collider touching the sphere once, in order of instance id, so the result does not
// depend on how Bullet stores its bodies.
std::vector<Collider*> PhysicsWorld::overlapSphere(const Vector3& center, float radius, int layerMask,
                                                   QueryTriggerInteraction triggers) {
    flush();
    btSphereShape sphere(std::max(radius, 1e-4f));
    // A temporary object that is tested against the world but not added to it, so it can live on
    // the stack.
    btCollisionObject probe;
    probe.setCollisionShape(&sphere);
    probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), bt(center)));
    OverlapCb cb(QueryFilter{layerMask, wantsTriggers(triggers), nullptr});
    impl_->dyn->contactTest(&probe, cb);
    std::sort(cb.out.begin(), cb.out.end(), [](Collider* a, Collider* b) { return a->instanceId() < b->instanceId(); });
    return cb.out;
}

// ================= Physics =================

namespace {
// The static Physics calls go through this. Without a current world they report no hit or an empty
// list.
PhysicsWorld* currentPhysics() {
    World* w = World::currentOrNull();
    return w ? &w->service<PhysicsWorld>() : nullptr;
}
}  // namespace

bool Physics::Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit, float maxDistance, int layerMask,
                      QueryTriggerInteraction triggers) {
    PhysicsWorld* p = currentPhysics();
    return p && p->raycast(origin, direction, maxDistance, layerMask, triggers, nullptr, &hit);
}

bool Physics::Raycast(const Vector3& origin, const Vector3& direction, float maxDistance, int layerMask,
                      QueryTriggerInteraction triggers) {
    PhysicsWorld* p = currentPhysics();
    return p && p->raycast(origin, direction, maxDistance, layerMask, triggers, nullptr, nullptr);
}

bool Physics::Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit, float maxDistance,
                      const Rigidbody* ignore, int layerMask, QueryTriggerInteraction triggers) {
    PhysicsWorld* p = currentPhysics();
    return p && p->raycast(origin, direction, maxDistance, layerMask, triggers, ignore, &hit);
}

std::vector<RaycastHit> Physics::RaycastAll(const Vector3& origin, const Vector3& direction, float maxDistance,
                                            int layerMask, QueryTriggerInteraction triggers) {
    PhysicsWorld* p = currentPhysics();
    return p ? p->raycastAll(origin, direction, maxDistance, layerMask, triggers) : std::vector<RaycastHit>{};
}

std::vector<Collider*> Physics::OverlapSphere(const Vector3& center, float radius, int layerMask,
                                              QueryTriggerInteraction triggers) {
    PhysicsWorld* p = currentPhysics();
    return p ? p->overlapSphere(center, radius, layerMask, triggers) : std::vector<Collider*>{};
}

// Bodies that already touch follow the change from the next step of their world.
void Physics::IgnoreLayerCollision(int a, int b, bool ignore) {
    if (a < 0 || a > 31 || b < 0 || b > 31) {
        log::error("IgnoreLayerCollision: layers must be 0..31 (got {} and {})", a, b);
        return;
    }
    // The matrix is kept symmetric, because layersCollide() may be asked in either order. For
    // layers 2 and 5, row 2 changes bit 5 and row 5 changes bit 2.
    const uint32_t ba = 1u << b, bb = 1u << a;
    if (ignore) {
        g_layerMatrix[static_cast<size_t>(a)] &= ~ba;
        g_layerMatrix[static_cast<size_t>(b)] &= ~bb;
    } else {
        g_layerMatrix[static_cast<size_t>(a)] |= ba;
        g_layerMatrix[static_cast<size_t>(b)] |= bb;
    }
    ++g_layerVersion;
}

bool Physics::GetIgnoreLayerCollision(int a, int b) {
    // Out-of-range layers are clamped here, while the setter refuses them with an error.
    a = clampLayer(a);
    b = clampLayer(b);
    return (g_layerMatrix[static_cast<size_t>(a)] & (1u << b)) == 0;
}

// Bit n stands for layer n, so the result has the form of a layer mask; a layer that meets all
// others gives -1.
int Physics::collisionMask(int layer) { return static_cast<int>(g_layerMatrix[static_cast<size_t>(clampLayer(layer))]); }
unsigned Physics::layerMatrixVersion() { return g_layerVersion; }

Vector3 Physics::gravity() {
    PhysicsWorld* p = currentPhysics();
    return p ? p->gravity() : g_defaultGravity;
}

void Physics::setGravity(const Vector3& g) {
    // Changes the current world alone. The default from which new worlds start stays as it is.
    if (PhysicsWorld* p = currentPhysics()) p->setGravity(g);
}

}  // namespace zel
