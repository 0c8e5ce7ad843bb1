// The physics service's queries: rays (nearest hit, every hit) and sphere overlaps on one world,
// and the static calls that ask the current world's.
#include "platform/physics/physics_internal.h"
#include "platform/physics/ray_query.h"

#include <algorithm>

namespace zel {

using namespace phys;

namespace {

// UseGlobal reads Physics::queriesHitTriggers at the time of the call, so changing that flag
// affects the next query; any value other than Collide and UseGlobal leaves triggers out.
bool wantsTriggers(QueryTriggerInteraction q) {
    return q == QueryTriggerInteraction::Collide || (q == QueryTriggerInteraction::UseGlobal && Physics::queriesHitTriggers);
}

// Gathers the colliders touched during one contactTest. Bullet reports contact points, not
// objects, so one collider can come in several times and is kept once.
struct OverlapCb : btCollisionWorld::ContactResultCallback {
    QueryFilter f;
    std::vector<Collider*> out;
    explicit OverlapCb(QueryFilter filter) : f(filter) {}
    // Asked for each candidate before the exact shape test. It replaces Bullet's own group and
    // mask check, so the query filter alone decides here.
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return f.pass(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                             const btCollisionObjectWrapper* w1, int, int index1) override {
        Body* b0 = bodyOf(w0->getCollisionObject());
        Body* b1 = bodyOf(w1->getCollisionObject());
        // Bullet also reports points where the shapes are close but still apart, with a positive
        // distance; touching at exactly 0 counts as an overlap.
        if (cp.getDistance() > 0) return 0;
        // The probe carries no user pointer, so bodyOf gives null for its side. Bullet may hand
        // the pair over in either order, hence the try on both sides.
        Collider* c = b0 ? b0->colliderAt(index0) : nullptr;
        if (!c && b1) c = b1->colliderAt(index1);
        if (c && std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
        return 0;
    }
};

constexpr double kNearProbe = 4.0;  // m: a wheel's reach to the ground and some

// Keeps the closest hit. The limit it offers the cast starts at max and drops to the best distance
// found; on equal distances the first one met stays. Set max before casting.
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

// Keeps its limit at max throughout, so a near hit does not hide those behind it. Hits stay in the
// order met; the caller sorts them.
struct EveryHit : RayVisitor {
    double max = 0;
    std::vector<ObjectHit> hits;
    void hit(const ObjectHit& h) override { hits.push_back(h); }
    double limit() const override { return max; }
};

// Needs a unit direction, so that t is a distance, and an object that has a Body. The transform is
// the rigid body's when there is one, otherwise the collider's own.
void fillHit(const ObjectHit& h, const Vector3& origin, const Vector3& d, RaycastHit& out) {
    Body* b = bodyOf(h.object);
    out.distance = static_cast<float>(h.t);
    // Summed in double and rounded to float once, at the end.
    out.point = Vector3(glm::dvec3(origin) + glm::dvec3(d) * h.t);
    out.normal = Vector3(h.normal);
    out.collider = b->colliderAt(h.part);
    out.rigidbody = out.collider ? out.collider->attachedRigidbody() : nullptr;
    out.transform = out.rigidbody ? &out.rigidbody->transform() : (out.collider ? &out.collider->transform() : nullptr);
}

}  // namespace

bool PhysicsWorld::raycast(const Vector3& origin, const Vector3& direction, float maxDistance, int layerMask,
                           QueryTriggerInteraction triggers, const Rigidbody* ignore, RaycastHit* hit) {
    flush();
    const float len = vec::Magnitude(direction);
    // Written as negated comparisons so that NaN fails too, as do a zero direction and a zero or
    // negative distance.
    if (!(len > 1e-8f) || !(maxDistance > 0)) return false;
    const glm::dvec3 d = glm::normalize(glm::dvec3(direction));
    const QueryFilter filter{layerMask, wantsTriggers(triggers), ignore};
    // An infinite maxDistance passes the test above and becomes 100000 here.
    const double length = std::min(double(maxDistance), 1e5);
    NearestHit v;
    // Most long rays (a wheel asking what it stands on) end within a few metres. Their first few
    // metres alone find that nearest hit, without visiting every body the whole length crosses
    // on its way to the sea floor; only a ray that finds nothing there is cast in full.
    if (length > kNearProbe) {
        // With a length of 100, a hit at 1.2 settles the answer in this cast, since anything
        // beyond 4 is farther. A length of 3 skips it and is cast once, below.
        v.max = kNearProbe;
        castRay(*impl_->broadphase, glm::dvec3(origin), d, v.max, filter, v);
    }
    // The full cast starts again from the origin; v can be reused because it holds no hit yet.
    if (!v.found) {
        v.max = length;
        castRay(*impl_->broadphase, glm::dvec3(origin), d, v.max, filter, v);
    }
    // A nearest hit on a body without colliders counts as a miss, and the caller's hit is left
    // unwritten.
    if (!v.found || !bodyOf(v.best.object)->colliderAt(v.best.part)) return false;
    if (hit) fillHit(v.best, origin, Vector3(d), *hit);
    return true;
}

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
    // Hits at equal distances come in no set order, as std::sort is not stable.
    std::sort(out.begin(), out.end(), [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
    return out;
}

std::vector<Collider*> PhysicsWorld::overlapSphere(const Vector3& center, float radius, int layerMask,
                                                   QueryTriggerInteraction triggers) {
    flush();
    // A zero or negative radius still tests a tiny sphere, in effect a point. Shape and probe live
    // on the stack and are never added to the world.
    btSphereShape sphere(std::max(radius, 1e-4f));
    btCollisionObject probe;
    probe.setCollisionShape(&sphere);
    probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), bt(center)));
    OverlapCb cb(QueryFilter{layerMask, wantsTriggers(triggers), nullptr});
    impl_->dyn->contactTest(&probe, cb);
    // Ordering by instance id keeps the result independent of the order in which Bullet met the
    // contacts.
    std::sort(cb.out.begin(), cb.out.end(), [](Collider* a, Collider* b) { return a->instanceId() < b->instanceId(); });
    return cb.out;
}

// Without a current world this returns false and leaves hit as it was.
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

// No current world gives an empty list, the same answer as touching nothing.
std::vector<Collider*> Physics::OverlapSphere(const Vector3& center, float radius, int layerMask,
                                              QueryTriggerInteraction triggers) {
    PhysicsWorld* p = currentPhysics();
    return p ? p->overlapSphere(center, radius, layerMask, triggers) : std::vector<Collider*>{};
}

}  // namespace zel
