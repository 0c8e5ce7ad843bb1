#pragma once
// Internals shared by the physics sources (not for game code): the body records kept beside
// each Bullet object, and conversions between the game's maths and Bullet's.
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/wheel_collider.h"

#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <memory>
#include <vector>

namespace zel::phys {

inline btVector3 bt(const Vector3& v) { return btVector3(v.x, v.y, v.z); }
inline Vector3 gv(const btVector3& v) { return Vector3(v.x(), v.y(), v.z()); }
inline btQuaternion bt(const Quaternion& q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline Quaternion gq(const btQuaternion& q) { return Quaternion(q.w(), q.x(), q.y(), q.z()); }
inline btTransform bt(const Vector3& p, const Quaternion& q) { return btTransform(bt(q), bt(p)); }

// What decides whether a shape must be rebuilt: every number that shapes it (compared bit for
// bit by PhysicsWorld::Impl::checkShapes). The material is not part of the shape: a new one only
// changes the body's surface.
struct ShapeSig {
    const void* material = nullptr;  // first: read with the leading numbers at every step
    float v[24] = {};
};

enum class BodyKind { Static, Dynamic, Kinematic, Trigger };

// What every step reads of every body comes first, together (a level holds hundreds of bodies,
// most of them resting: their loops touch little else).
struct Body {
    BodyKind kind = BodyKind::Static;
    int layer = 0;
    uint32_t poseSerial = 0;  // the transform's pose serial when a static body last compared poses
    bool dirty = false;
    bool compound = false;
    bool shown = false;           // an in-between pose is on the transform (see shownPos)
    bool movedThisStep = false;   // a trigger riding on a rigid body: its pose changed at this step
    // One shape on the body's own object, its layer as the body has it: nothing but an edit of
    // the collider, a new layer or a new world scale of the object can change its shape.
    bool plain = false;
    uint32_t shapeSerial = 0;  // the object's scale serial when the shape was last compared
    std::unique_ptr<btRigidBody> rb;
    Rigidbody* owner = nullptr;  // the rigid body whose compound this is, or that a trigger rides on
    GameObject* go = nullptr;    // object whose transform drives or receives the pose
    std::vector<Collider*> parts;  // compound child index → collider (one entry for single shapes)
    std::vector<ShapeSig> sigs;
    std::unique_ptr<btCollisionShape> top;
    std::vector<std::unique_ptr<btCollisionShape>> owned;
    std::vector<std::unique_ptr<btStridingMeshInterface>> meshes;
    std::vector<std::vector<float>> meshVerts;
    std::vector<std::vector<int>> meshTris;
    // Last pose exchanged with the transform (for teleport and motion detection).
    Vector3 lastPos{0.f};
    Quaternion lastRot{1, 0, 0, 0};
    // Single shapes sit at the collider's centre: body pose = object pose × this offset.
    Vector3 offset{0.f};
    Vector3 preVel{0.f}, preAngVel{0.f};
    // Interpolated bodies: the pose at the start of the last step, and the in-between pose last
    // shown on the transform (put back to the simulated pose before the next step).
    Vector3 prevPos{0.f};
    Quaternion prevRot{1, 0, 0, 0};
    Vector3 shownPos{0.f};
    Quaternion shownRot{1, 0, 0, 0};
    size_t slot = 0;  // its place in the world's list of bodies

    Collider* colliderAt(int index) const {
        if (parts.empty()) return nullptr;
        if (!compound) return parts[0];
        if (index < 0 || static_cast<size_t>(index) >= parts.size()) return parts[0];
        return parts[static_cast<size_t>(index)];
    }
};

inline Body* bodyOf(const btCollisionObject* o) { return o ? static_cast<Body*>(o->getUserPointer()) : nullptr; }

inline int clampLayer(int l) { return l < 0 ? 0 : (l > 31 ? 31 : l); }

// Combined friction and bounciness per contact, from the two colliders' materials.
inline const PhysicMaterial& materialOf(const Collider* c) {
    static const PhysicMaterial def;
    return c && c->sharedMaterial() ? *c->sharedMaterial() : def;
}

// The body's own friction and bounciness: those of its first part's material.
inline void applyBodySurface(Body& b) {
    const PhysicMaterial& m = materialOf(b.parts.empty() ? nullptr : b.parts[0]);
    b.rb->setFriction(m.dynamicFriction);
    b.rb->setRestitution(m.bounciness);
}

inline bool samePose(const Vector3& p0, const Quaternion& q0, const Vector3& p1, const Quaternion& q1) {
    if (vec::SqrMagnitude(p0 - p1) > 1e-10f) return false;
    // A float quaternion's dot with itself may fall short of 1 by more than the tolerance.
    return q0 == q1 || std::fabs(glm::dot(q0, q1)) > 1.f - 1e-7f;
}

// Bullet's contact-added callback: sets each new contact's friction and bounciness.
bool materialCallback(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                      const btCollisionObjectWrapper* w1, int, int index1);

// Bullet's dynamics world with its moving bodies' places known. Bullet removes a body by
// searching its list of moving bodies from the start, so taking down a level's N balls walked
// that list N times; here each body's place is kept, and the list changes exactly as Bullet's
// own removal changes it (the last body takes the removed one's place).
class IndexedDynamicsWorld : public btDiscreteDynamicsWorld {
public:
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
    void addRigidBody(btRigidBody* body) override;
    void addRigidBody(btRigidBody* body, int group, int mask) override;
    void removeRigidBody(btRigidBody* body) override;

private:
    void noteAdded(btRigidBody* body, int before);
    std::unordered_map<const btRigidBody*, int> place_;
};

// Bullet's pair cache with each proxy's partners known. Bullet takes a proxy out of its pairs
// (a body leaving the world) by reading every pair there is; here only its own pairs are visited,
// in the order Bullet's reading would have met them, so the pairs, their algorithms and the
// contact manifolds end up exactly as Bullet leaves them.
class IndexedPairCache : public btHashedOverlappingPairCache {
public:
    btBroadphasePair* addOverlappingPair(btBroadphaseProxy* a, btBroadphaseProxy* b) override;
    void* removeOverlappingPair(btBroadphaseProxy* a, btBroadphaseProxy* b, btDispatcher* dispatcher) override;
    void removeOverlappingPairsContainingProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override;
    void cleanProxyFromPairs(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override;

private:
    // Where the proxy's pairs stand in the pair array, lowest first.
    std::vector<int> placesOf(btBroadphaseProxy* proxy);
    std::unordered_map<const btBroadphaseProxy*, std::unordered_set<btBroadphaseProxy*>> partners_;
};

// The current world's physics service, if there is a current world.
inline PhysicsWorld* currentPhysics() {
    World* w = World::currentOrNull();
    return w ? &w->service<PhysicsWorld>() : nullptr;
}

}  // namespace zel::phys

namespace zel {

struct PhysicsWorld::Impl {
    explicit Impl(PhysicsWorld& owner);
    ~Impl();

    PhysicsWorld& self;
    std::unique_ptr<btDefaultCollisionConfiguration> config;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    std::unique_ptr<phys::IndexedPairCache> pairCache;  // outlives the broadphase that uses it
    std::unique_ptr<btDbvtBroadphase> broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
    std::unique_ptr<phys::IndexedDynamicsWorld> dyn;
    std::unique_ptr<btOverlapFilterCallback> filter;

    // Registered colliders and rigid bodies in registration order, and the bodies built. One that
    // goes leaves a hole (null) where it was, at once and without a search; settle() closes the
    // holes in one pass, keeping the order, before the lists are next read (so tearing down a
    // level costs in proportion to what it held).
    std::vector<Collider*> colliders;
    std::vector<Rigidbody*> rigidbodies;
    std::vector<WheelCollider*> wheels;    // kept sorted by instance id
    std::vector<int> frictionShare;        // scratch: grounded wheels per wheel's body
    std::vector<std::unique_ptr<phys::Body>> bodies;
    size_t colliderHoles = 0, rigidbodyHoles = 0, bodyHoles = 0;
    // The bodies each rigid body owns: its compound, and the triggers riding on it.
    std::unordered_map<const Rigidbody*, std::vector<phys::Body*>> ownedBodies;
    void settle();
    // Takes a body out of the world and its list now (its parts and owner no longer name it).
    void dropBody(phys::Body& b);
    // Scratch of one step, in the order of `bodies`: the dynamic bodies (found once for the
    // loops around the Bullet step) and the triggers riding on rigid bodies.
    std::vector<phys::Body*> dynamicBodies;
    std::vector<phys::Body*> ridingTriggers;
    bool structureDirty = false;
    unsigned layerVersion = 0;
    // A registered collider was edited since the shapes were last compared (all are compared at
    // the next step), and the world's count of layer changes then.
    bool shapesEdited = true;
    uint64_t layersSeen = 0;
    // A body came into the world or a static one moved since the last step: the triggers riding
    // on rigid bodies stay awake for a step, to see overlaps that appeared with nothing awake.
    bool wakeTriggers = true;

    // Contact pairs of the last step, keyed by the two colliders' instance ids (lower first).
    struct PairKey {
        uint64_t a, b;
        bool operator<(const PairKey& o) const { return a != o.a ? a < o.a : b < o.b; }
        bool operator==(const PairKey& o) const { return a == o.a && b == o.b; }
    };
    struct PairInfo {
        Collider* a = nullptr;
        Collider* b = nullptr;
        bool trigger = false;
        bool entered = false;  // the enter callbacks went out (so an exit is owed)
    };
    std::map<PairKey, PairInfo> pairs;
    // The same pairs keyed the other way round (b, a): a collider's pairs are found without
    // reading them all. Kept with `pairs` by addPair and erasePair.
    std::set<PairKey> pairsByB;
    std::map<PairKey, PairInfo>::iterator addPair(std::map<PairKey, PairInfo>::iterator hint, const PairKey& key,
                                                  const PairInfo& info);
    std::map<PairKey, PairInfo>::iterator erasePair(std::map<PairKey, PairInfo>::iterator it);
    // The keys of every pair `c` is in, in key order.
    std::vector<PairKey> pairsOf(const Collider& c) const;
    struct Touch {
        PairKey key;
        PairInfo info;
        const btPersistentManifold* manifold;  // first manifold of the pair
        bool swapped;                          // manifold body0 holds collider b
    };
    std::vector<Touch> touches;  // reused each step
    int delivering = 0;

    // Triangle-mesh shapes of the bodies the running rebuild took down, for a body built again
    // from the very same triangles (a road whose collider only got its own material copy): its
    // tree is not built a second time. Emptied at the end of each rebuild.
    struct SpareMesh {
        std::vector<float> verts;
        std::vector<int> tris;
        std::unique_ptr<btStridingMeshInterface> mesh;
        std::unique_ptr<btCollisionShape> shape;
    };
    std::vector<SpareMesh> spareMeshes;

    void rebuild();
    // Builds a body; it enters the Bullet world at once unless `later` (see finishBody).
    phys::Body* buildBody(Rigidbody* owner, GameObject* root, std::vector<Collider*> parts, bool trigger,
                          bool later = false);
    void finishBody(phys::Body& b);
    void destroyBody(phys::Body& b);
    phys::ShapeSig signature(const Collider& c, const phys::Body& b) const;
    // Marks for a rebuild the bodies whose parts changed shape or layer since they were built.
    void checkShapes();
    std::unique_ptr<btCollisionShape> makeShape(const Collider& c, const Vector3& scale, phys::Body& b, float* volume);
    void applySettings(Rigidbody& rb, phys::Body& b);
    void applyCom(Rigidbody& rb, phys::Body& b, const Vector3& com);
    void syncPoses();
    void applyPending(Rigidbody& rb, phys::Body& b, float dt);
    void writeBack();
    void restoreSimulatedPoses();
    void showInterpolated(float alpha, float dt);
    void gatherAndDeliver(float dt);
    void owedExits(Collider& c);
    void forgetGround(const Collider& c);
    void deliverCollision(Collider* self, Collider* other, int what, const Collision& col);
    void deliverTrigger(Collider* self, Collider* other, bool enter);
    Collision makeCollision(const Touch* t, Collider* self, Collider* other, bool selfIsA) const;
    static bool shouldPair(const phys::Body& a, const phys::Body& b);
    phys::Body* bodyOfRigidbody(const Rigidbody& rb) const;
    void addBodyToWorld(phys::Body& b);
};

}  // namespace zel
