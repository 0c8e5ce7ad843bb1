// The physics service's world: the Bullet world and its pools, which pairs of bodies are
// tested at all (the pair filter), the world's gravity, and the layer collision matrix shared by
// every world. Bodies live in physics_bodies.cpp, the step in physics_step.cpp, contacts and
// their callbacks in physics_contacts.cpp, queries in physics_queries.cpp.
#include "platform/physics/physics_internal.h"

#include "platform/log/log.h"

#include <algorithm>
#include <array>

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

}  // namespace

void phys::IndexedDynamicsWorld::noteAdded(btRigidBody* body, int before) {
    if (m_nonStaticRigidBodies.size() > before) place_[body] = m_nonStaticRigidBodies.size() - 1;
}

void phys::IndexedDynamicsWorld::addRigidBody(btRigidBody* body) {
    const int before = m_nonStaticRigidBodies.size();
    btDiscreteDynamicsWorld::addRigidBody(body);
    noteAdded(body, before);
}

void phys::IndexedDynamicsWorld::addRigidBody(btRigidBody* body, int group, int mask) {
    const int before = m_nonStaticRigidBodies.size();
    btDiscreteDynamicsWorld::addRigidBody(body, group, mask);
    noteAdded(body, before);
}

void phys::IndexedDynamicsWorld::removeRigidBody(btRigidBody* body) {
    if (auto it = place_.find(body); it != place_.end()) {
        const int at = it->second, last = m_nonStaticRigidBodies.size() - 1;
        place_.erase(it);
        if (at != last) {
            m_nonStaticRigidBodies.swap(at, last);
            place_[m_nonStaticRigidBodies[at]] = at;
        }
        m_nonStaticRigidBodies.pop_back();
    }
    btCollisionWorld::removeCollisionObject(body);
}

btBroadphasePair* phys::IndexedPairCache::addOverlappingPair(btBroadphaseProxy* a, btBroadphaseProxy* b) {
    const int before = getNumOverlappingPairs();
    btBroadphasePair* pair = btHashedOverlappingPairCache::addOverlappingPair(a, b);
    if (pair && getNumOverlappingPairs() > before) {
        partners_[a].insert(b);
        partners_[b].insert(a);
    }
    return pair;
}

void* phys::IndexedPairCache::removeOverlappingPair(btBroadphaseProxy* a, btBroadphaseProxy* b, btDispatcher* dispatcher) {
    for (auto [self, other] : {std::pair{a, b}, std::pair{b, a}}) {
        auto it = partners_.find(self);
        if (it == partners_.end()) continue;
        it->second.erase(other);
        if (it->second.empty()) partners_.erase(it);
    }
    return btHashedOverlappingPairCache::removeOverlappingPair(a, b, dispatcher);
}

std::vector<int> phys::IndexedPairCache::placesOf(btBroadphaseProxy* proxy) {
    std::vector<int> places;
    auto it = partners_.find(proxy);
    if (it == partners_.end()) return places;
    const btBroadphasePair* first = getOverlappingPairArrayPtr();
    for (btBroadphaseProxy* other : it->second)
        if (const btBroadphasePair* pair = findPair(proxy, other)) places.push_back(static_cast<int>(pair - first));
    std::sort(places.begin(), places.end());
    return places;
}

// Bullet reads the pairs from the first, removing each of the proxy's as it meets it (the last
// pair then takes its place and is read next): the same removals in the same order.
void phys::IndexedPairCache::removeOverlappingPairsContainingProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) {
    const std::vector<int> found = placesOf(proxy);
    std::set<int> left(found.begin(), found.end());
    while (!left.empty()) {
        const int at = *left.begin(), last = getNumOverlappingPairs() - 1;
        btBroadphasePair& pair = getOverlappingPairArray()[at];
        removeOverlappingPair(pair.m_pProxy0, pair.m_pProxy1, dispatcher);
        left.erase(left.begin());
        if (last != at && left.erase(last)) left.insert(at);
    }
}

void phys::IndexedPairCache::cleanProxyFromPairs(btBroadphaseProxy* proxy, btDispatcher* dispatcher) {
    for (int at : placesOf(proxy)) cleanOverlappingPair(getOverlappingPairArray()[at], dispatcher);
}

PhysicsWorld::Impl::Impl(PhysicsWorld& owner) : self(owner) {
    // Bullet's default pools hold 4096 contact manifolds and 4096 pair algorithms, all touched at
    // construction (about 4 MB); a level of ours keeps under 100 of each alive, and a pool that
    // runs out falls back to the heap, so a much smaller one costs nothing in play (at 512 the
    // manifolds alone were 0.45 MB of a headless level's 9 MB heap).
    btDefaultCollisionConstructionInfo pools;
    pools.m_defaultMaxPersistentManifoldPoolSize = 128;
    pools.m_defaultMaxCollisionAlgorithmPoolSize = 128;
    config = std::make_unique<btDefaultCollisionConfiguration>(pools);
    dispatcher = std::make_unique<btCollisionDispatcher>(config.get());
    pairCache = std::make_unique<IndexedPairCache>();
    broadphase = std::make_unique<btDbvtBroadphase>(pairCache.get());
    solver = std::make_unique<btSequentialImpulseConstraintSolver>();
    dyn = std::make_unique<IndexedDynamicsWorld>(dispatcher.get(), broadphase.get(), solver.get(), config.get());
    dyn->setGravity(bt(g_defaultGravity));
    // Bodies at rest keep their boxes; whatever moves one refreshes it (syncPoses, addBodyToWorld).
    dyn->setForceUpdateAllAabbs(false);
    filter = std::make_unique<PairFilter>();
    dyn->getPairCache()->setOverlapFilterCallback(filter.get());
    gContactAddedCallback = &materialCallback;
    layerVersion = g_layerVersion;
}

PhysicsWorld::Impl::~Impl() {
    settle();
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

PhysicsWorld::PhysicsWorld(World& world) : world_(world), impl_(std::make_unique<Impl>(*this)) {}
PhysicsWorld::~PhysicsWorld() = default;

btDiscreteDynamicsWorld& PhysicsWorld::bullet() { return *impl_->dyn; }
size_t PhysicsWorld::bodyCount() const { return impl_->bodies.size() - impl_->bodyHoles; }
Vector3 PhysicsWorld::gravity() const { return gv(impl_->dyn->getGravity()); }
void PhysicsWorld::setGravity(const Vector3& g) {
    impl_->dyn->setGravity(bt(g));
    impl_->settle();
    for (auto& b : impl_->bodies) {
        if (b->kind != BodyKind::Dynamic || !b->owner) continue;
        b->rb->setGravity(b->owner->useGravity ? bt(g) : btVector3(0, 0, 0));
        b->rb->activate(true);
    }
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
