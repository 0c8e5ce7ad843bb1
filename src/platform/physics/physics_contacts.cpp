// The physics service's contacts and triggers: each contact's friction and bounciness from the
// two colliders' materials, and after each step the touching pairs compared with the last
// step's, delivered as enter, stay and exit callbacks in the order of the colliders' instance
// ids (and the exits owed when a collider goes).
#include "platform/physics/physics_internal.h"

#include <algorithm>

namespace zel::phys {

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

}  // namespace zel::phys

namespace zel {

using namespace phys;

Collision PhysicsWorld::Impl::makeCollision(const Touch* t, Collider* self, Collider* other, bool selfIsA) const {
    Collision col;
    col.collider = other;
    col.rigidbody = other->attachedRigidbody();
    col.gameObject = col.rigidbody ? &col.rigidbody->gameObject() : &other->gameObject();
    col.transform = &col.gameObject->transform();
    if (!t) return col;
    const btPersistentManifold* m = t->manifold;
    // Manifold body0 holds the collider that is `a` unless swapped.
    const bool selfIsBody0 = selfIsA != t->swapped;
    const Body* selfBody = static_cast<const Body*>(self->body_);
    const Body* otherBody = static_cast<const Body*>(other->body_);
    for (int j = 0; j < m->getNumContacts(); ++j) {
        const btManifoldPoint& pt = m->getContactPoint(j);
        if (pt.getDistance() > 0.01f) continue;
        Collider* c0 = bodyOf(m->getBody0())->colliderAt(pt.m_index0);
        Collider* c1 = bodyOf(m->getBody1())->colliderAt(pt.m_index1);
        if ((selfIsBody0 ? c0 : c1) != self || (selfIsBody0 ? c1 : c0) != other) continue;
        ContactPoint cp;
        cp.point = gv((pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * 0.5f);
        Vector3 n = gv(pt.m_normalWorldOnB);  // from body1 towards body0
        cp.normal = selfIsBody0 ? n : -n;
        cp.thisCollider = self;
        cp.otherCollider = other;
        cp.separation = pt.getDistance();
        col.impulse += cp.normal * pt.getAppliedImpulse();
        col.contacts.push_back(cp);
    }
    auto pointVel = [&](const Body* b, const Vector3& p) {
        if (!b || b->kind == BodyKind::Static || b->kind == BodyKind::Trigger) return Vector3(0.f);
        Vector3 c = gv(b->rb->getCenterOfMassPosition());
        if (b->kind == BodyKind::Kinematic)  // its velocity is the motion of this step
            return gv(b->rb->getLinearVelocity()) + glm::cross(gv(b->rb->getAngularVelocity()), p - c);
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
    Rigidbody* rb = self->attachedRigidbody();
    GameObject* g2 = rb ? &rb->gameObject() : nullptr;
    auto visit = [&](GameObject* go) {
        if (go->isDestroyed() || !go->activeInHierarchy()) return;
        for (size_t i = 0; i < go->components().size(); ++i) {
            Component* c = go->components()[i].get();
            if (c->isDestroyed() || !(c->callbacks() & callback)) continue;
            World::guard(*c, what, [&] { fn(*c); });
        }
    };
    visit(g1);
    if (g2 && g2 != g1) visit(g2);
}

// Whether any component the collider's events go to would hear this one.
bool anyListener(Collider* self, uint32_t callback) {
    auto hears = [&](GameObject* go) {
        if (go->isDestroyed() || !go->activeInHierarchy()) return false;
        for (const auto& c : go->components())
            if (!c->isDestroyed() && (c->callbacks() & callback)) return true;
        return false;
    };
    Rigidbody* rb = self->attachedRigidbody();
    return hears(&self->gameObject()) || (rb && &rb->gameObject() != &self->gameObject() && hears(&rb->gameObject()));
}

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

void PhysicsWorld::Impl::gatherAndDeliver(float) {
    touches.clear();
    const int n = dispatcher->getNumManifolds();
    for (int i = 0; i < n; ++i) {
        const btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
        const Body* A = bodyOf(m->getBody0());
        const Body* B = bodyOf(m->getBody1());
        if (!A || !B) continue;
        const bool trig = A->kind == BodyKind::Trigger || B->kind == BodyKind::Trigger;
        const float threshold = trig ? 0.f : 0.01f;
        for (int j = 0; j < m->getNumContacts(); ++j) {
            const btManifoldPoint& pt = m->getContactPoint(j);
            if (pt.getDistance() > threshold) continue;
            Collider* ca = A->colliderAt(pt.m_index0);
            Collider* cb = B->colliderAt(pt.m_index1);
            if (!ca || !cb || ca == cb) continue;
            const bool swapped = cb->instanceId() < ca->instanceId();
            PairKey key = swapped ? PairKey{cb->instanceId(), ca->instanceId()} : PairKey{ca->instanceId(), cb->instanceId()};
            PairInfo info{swapped ? cb : ca, swapped ? ca : cb, trig || ca->isTrigger() || cb->isTrigger()};
            touches.push_back({key, info, m, swapped});
        }
    }
    // In key order, each pair once: the first point found of it stands for it (sorted and then
    // thinned, not searched for at every point: a pile of balls makes tens of thousands).
    std::stable_sort(touches.begin(), touches.end(), [](const Touch& x, const Touch& y) { return x.key < y.key; });
    touches.erase(std::unique(touches.begin(), touches.end(), [](const Touch& x, const Touch& y) { return x.key == y.key; }),
                  touches.end());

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
            keep.entered = had ? it->second.entered : false;
            if (!(t.info.trigger && had)) events.push_back(std::move(e));
            if (had) {
                it->second = keep;
                ++it;
            } else {
                addPair(it, t.key, keep);
            }
            ++ti;
        } else {
            if (it->second.entered) {
                Event e{it->first, it->second, 2, {}, {}};
                if (!e.info.trigger) {
                    e.ca = makeCollision(nullptr, e.info.a, e.info.b, true);
                    e.cb = makeCollision(nullptr, e.info.b, e.info.a, false);
                    e.builtA = e.builtB = true;
                }
                events.push_back(std::move(e));
            }
            it = erasePair(it);
        }
    }

    for (Event& e : events) {
        if (e.what != 2) {
            // A collider switched off by an earlier callback of this step owes no enter/stay.
            if (!e.info.a->physics_ || !e.info.b->physics_) continue;
            auto p = pairs.find(e.key);
            if (p == pairs.end()) continue;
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

std::map<PhysicsWorld::Impl::PairKey, PhysicsWorld::Impl::PairInfo>::iterator PhysicsWorld::Impl::addPair(
    std::map<PairKey, PairInfo>::iterator hint, const PairKey& key, const PairInfo& info) {
    pairsByB.insert({key.b, key.a});
    return pairs.emplace_hint(hint, key, info);
}

std::map<PhysicsWorld::Impl::PairKey, PhysicsWorld::Impl::PairInfo>::iterator PhysicsWorld::Impl::erasePair(
    std::map<PairKey, PairInfo>::iterator it) {
    pairsByB.erase({it->first.b, it->first.a});
    return pairs.erase(it);
}

std::vector<PhysicsWorld::Impl::PairKey> PhysicsWorld::Impl::pairsOf(const Collider& c) const {
    // Keys are (lower id, higher id): first those where it is the higher, then the lower.
    const uint64_t id = c.instanceId();
    std::vector<PairKey> out;
    for (auto it = pairsByB.lower_bound({id, 0}); it != pairsByB.end() && it->a == id; ++it) out.push_back({it->b, it->a});
    for (auto it = pairs.lower_bound({id, 0}); it != pairs.end() && it->first.a == id; ++it) out.push_back(it->first);
    return out;
}

void PhysicsWorld::Impl::owedExits(Collider& c) {
    std::vector<PairInfo> owed;
    for (const PairKey& key : pairsOf(c)) {
        auto it = pairs.find(key);
        if (it->second.entered) owed.push_back(it->second);
        erasePair(it);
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

}  // namespace zel
