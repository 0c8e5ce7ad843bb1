/*
 * Carries objects and components through their lives: awake, onEnable, start, the per-frame
 * callbacks, onDisable, onDestroy. Changes to an object's or component's state funnel into goLive
 * and goDead, which add components to and drop them from one dispatch list per phase. A newly live
 * component that has not started waits in pendingStart_ until runStarts moves it to the lists.
 * Destroying only marks; endFrame later delivers the exit callbacks and frees the memory, so
 * pointers held during a frame's callbacks stay usable. Callbacks may re-enter this code at almost
 * any point, which is why flags are set before a callback and tested again after it.
 */
#include "platform/core/world.h"

#include "platform/log/log.h"
#include "platform/reflect/registry.h"
#include "platform/scene/scene_error.h"

#include <algorithm>
#include <atomic>

namespace zel {

namespace {
World* g_current = nullptr;
// Live worlds, oldest first: when the current one goes, the newest survivor takes over, so the
// current world is never a destroyed one whatever order worlds end in.
std::vector<World*>& liveWorlds() {
    // Built on first use, so a world constructed during static initialisation finds the list
    // ready.
    static std::vector<World*> v;
    return v;
}
}

World::World() : scheduler_(*this) {
    liveWorlds().push_back(this);
    g_current = this;
}

World::~World() {
    // Free everything without callbacks into a half-dead world.
    for (auto& l : lists_) l.clear();
    // Cleared before the objects go, so that no list is left holding pointers to freed components.
    pendingStart_.clear();
    for (auto& o : objects_) {
        for (auto& c : o->components_) c->live_ = false;
    }
    objects_.clear();
    bySlot_.clear();  // a service's teardown that looks another up finds what is left
    services_.clear();
    auto& live = liveWorlds();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    if (g_current == this) g_current = live.empty() ? nullptr : live.back();
}

size_t World::nextServiceSlot() {
    // Numbers are shared by all worlds in the process, so a world's bySlot_ can have null gaps for
    // services it never looked up.
    static std::atomic<size_t> next{0};
    return next++;
}

World& World::current() {
    if (!g_current) throw std::logic_error("no world is current");
    return *g_current;
}

World* World::currentOrNull() { return g_current; }

World::Scope::Scope(World& w) : previous(g_current) { g_current = &w; }
World::Scope::~Scope() { g_current = previous; }

// While a scene loads, a LoadFailure or bad_alloc leaves as a new LoadFailure; a throw inside one
// handler is not caught by the handlers after it. Otherwise nothing derived from std::exception,
// nor any other type, gets past this function. The two specific handlers must stay ahead of the
// std::exception one, or it would take bad_alloc first.
void World::guard(Component& c, const char* what, const std::function<void()>& fn) {
    auto where = [&] {
        return (c.typeName().empty() ? std::string("component") : c.typeName()) + " on '" + c.gameObject().path() + "'";
    };
    const bool loading = c.gameObject().world().loadingScene();
    try {
        fn();
    } catch (const LoadFailure& e) {
        // On to the loader, which names the file: "<file>: <object>: <why>".
        if (loading) throw LoadFailure(c.gameObject().path() + ": " + e.what());
        log::error("Exception in {} of {}: {}", what, where(), e.what());
    } catch (const std::bad_alloc&) {
        if (loading)
            throw LoadFailure(c.gameObject().path() + ": out of memory in " + what + " of " +
                              (c.typeName().empty() ? std::string("a component") : c.typeName()));
        log::error("Out of memory in {} of {}", what, where());
    } catch (const std::exception& e) {
        log::error("Exception in {} of {}: {}", what, where(), e.what());
    } catch (...) {
        log::error("Exception in {} of {}", what, where());
    }
}

// ---- creation and activation ----

GameObject& World::createObject(std::string name, Transform* parent, bool born) {
    auto go = std::make_unique<GameObject>(*this, std::move(name));
    GameObject& ref = *go;
    objectsChanged();
    // A child of an unborn parent is unborn whatever the caller asked for, so the whole tree waits
    // for one awaken.
    ref.born_ = born && (!parent || parent->gameObject().born_);
    ref.scene_ = activeScene_;
    objects_.push_back(std::move(go));
    if (parent) {
        // Linked directly, without setParent: the new transform starts with a stale world pose, so
        // there is nothing to invalidate.
        ref.transform_.parent_ = parent;
        parent->children_.push_back(&ref.transform_);
        ref.scene_ = parent->gameObject().scene_;
    }
    return ref;
}

void World::awaken(GameObject& root) {
    objectsChanged();
    // The whole tree is born before the first awake runs, so a callback can find objects further
    // down the tree, and components it adds to active ones are awoken at once.
    root.forEachInHierarchy([](GameObject& g) { g.born_ = true; });
    if (root.activeInHierarchy()) activateTree(root);
}

void World::markTemplate(GameObject& root) {
    objectsChanged();
    // Only the root needs the flag, since destroySceneObjects tests roots alone.
    root.persistent_ = true;
    root.forEachInHierarchy([](GameObject& g) {
        g.template_ = true;
        g.born_ = false;
        g.scene_ = 0;
    });
}

void World::onComponentAdded(GameObject& go, Component& c) {
    objectsChanged();
    // An unborn or inactive object gets its awake later, from activateTree.
    if (!go.born_ || go.isDestroyed() || !go.activeInHierarchy()) return;
    c.awoken_ = true;
    guard(c, "awake", [&] { c.awake(); });
    // Tested again because awake may have disabled or destroyed the component or switched the
    // object off.
    if (c.enabled_ && !c.isDestroyed() && go.activeInHierarchy()) goLive(c);
}

void World::activateTree(GameObject& go) {
    if (!go.active_ || go.isDestroyed()) return;
    // Index loop: callbacks may add components.
    for (size_t i = 0; i < go.components_.size(); ++i) {
        Component& c = *go.components_[i];
        if (c.isDestroyed()) continue;
        if (!c.awoken_) {
            c.awoken_ = true;
            guard(c, "awake", [&] { c.awake(); });
            if (!go.activeInHierarchy()) return;  // the object switched itself off
        }
        // The live_ test matters when an earlier callback has already enabled this component;
        // without it onEnable would run twice.
        if (c.enabled_ && !c.live_ && !c.isDestroyed()) goLive(c);
        if (!go.activeInHierarchy()) return;
    }
    // A copy, because callbacks may add or re-parent children while the loop runs.
    auto kids = go.transform_.children_;
    for (Transform* k : kids) activateTree(k->gameObject());
}

void World::deactivateTree(GameObject& go) {
    for (size_t i = 0; i < go.components_.size(); ++i) {
        Component& c = *go.components_[i];
        if (c.live_) goDead(c);
        // Applies to disabled components too. Disabling a component by itself goes through goDead
        // alone and does not reach this call.
        scheduler_.stopAll(c);
    }
    auto kids = go.transform_.children_;
    for (Transform* k : kids) {
        // A child whose own flag is off was already inactive, so its subtree has nothing to switch
        // off.
        if (k->gameObject().active_) deactivateTree(k->gameObject());
    }
}

void World::onActiveChanged(GameObject& go, bool wasActiveInHierarchy) {
    objectsChanged();
    if (!go.born_ || go.isDestroyed()) return;
    bool now = go.activeInHierarchy();
    // Flipping the flag under an inactive ancestor changes nothing in the hierarchy, so no
    // callbacks follow.
    if (now == wasActiveInHierarchy) return;
    if (now) activateTree(go);
    else deactivateTree(go);
}

void World::onEnabledChanged(Component& c) {
    objectsChanged();
    GameObject& go = *c.gameObject_;
    if (!go.born_ || c.isDestroyed() || !go.activeInHierarchy() || !c.awoken_) return;
    if (c.enabled_ && !c.live_) goLive(c);
    else if (!c.enabled_ && c.live_) goDead(c);
}

void World::goLive(Component& c) {
    // Set before onEnable so that a component disabling itself there passes through goDead, which
    // clears it again.
    c.live_ = true;
    guard(c, "onEnable", [&] { c.onEnable(); });
    if (!c.live_) return;  // disabled itself
    // Keeping unstarted components off the lists ensures that no update comes before start.
    // Enabling, disabling and enabling again before the start queues a component twice; runStarts
    // skips the second entry by started_.
    if (!c.started_) pendingStart_.push_back(Ref<Component>(&c));
    else listAdd(c);
}

void World::goDead(Component& c) {
    c.live_ = false;
    listRemove(c);
    guard(c, "onDisable", [&] { c.onDisable(); });
}

// ---- dispatch lists ----

static constexpr uint32_t kListMask[4] = {kUpdate, kFixedUpdate, kLateUpdate, kGUI};

void World::listAdd(Component& c) {
    // The index l is both a ListId and a position in kListMask, so the two must keep the same
    // order. A slot of 0 or more means already listed, which prevents duplicates.
    for (int l = 0; l < 4; ++l) {
        if (!(c.callbacks_ & kListMask[l]) || c.slot_[l] >= 0) continue;
        c.slot_[l] = static_cast<int>(lists_[l].size());
        lists_[l].push_back(&c);
    }
}

void World::listRemove(Component& c) {
    for (int l = 0; l < 4; ++l) {
        if (c.slot_[l] < 0) continue;
        // Leaves a hole instead of erasing: dispatch walks by index, and shifting the entries
        // would make it skip one.
        lists_[l][static_cast<size_t>(c.slot_[l])] = nullptr;
        c.slot_[l] = -1;
        ++holes_[l];
    }
}

// Closes the holes and keeps the order. For example [A, null, B, null, C] becomes [A, B, C], with
// B's slot going from 2 to 1 and C's from 4 to 2. Without the new slots, listRemove would clear
// another component's entry.
void World::compact(int l) {
    if (holes_[l] == 0) return;
    auto& v = lists_[l];
    size_t w = 0;
    for (size_t r = 0; r < v.size(); ++r) {
        if (!v[r]) continue;
        v[w] = v[r];
        v[w]->slot_[l] = static_cast<int>(w);
        ++w;
    }
    v.resize(w);
    holes_[l] = 0;
}

void World::dispatch(int l, const char* what, void (Component::*fn)()) {
    auto& v = lists_[l];
    // Components added during the pass wait for the next one.
    const size_t n = v.size();
    for (size_t i = 0; i < n; ++i) {
        // Read afresh each step: an earlier callback may have nulled the entry, or grown the list
        // and moved its storage. A component removed and added again during the pass lands at or
        // beyond n, so it cannot run twice.
        Component* c = v[i];
        if (!c) continue;
        try {
            (c->*fn)();
        } catch (const std::exception& e) {
            log::error("Exception in {} of {} on '{}': {}", what, c->typeName(), c->gameObject().path(), e.what());
        } catch (...) {
            log::error("Exception in {} of {} on '{}'", what, c->typeName(), c->gameObject().path());
        }
    }
    compact(l);
}

void World::runStarts() {
    // Starts may enable further components; those start in the same pass.
    while (!pendingStart_.empty()) {
        // The batch is taken out first, since a start that enables components pushes onto
        // pendingStart_ and would upset the loop.
        auto batch = std::move(pendingStart_);
        pendingStart_.clear();
        for (auto& r : batch) {
            Component* c = r.get();
            // A component disabled before its start is dropped here; goLive queues it again when
            // it is next enabled.
            if (!c || !c->live_ || c->started_ || c->isDestroyed()) continue;
            c->started_ = true;
            if (c->callbacks_ & kStart) guard(*c, "start", [&] { c->start(); });
            if (c->live_) listAdd(*c);
        }
    }
}

void World::runFixedUpdate() { dispatch(LFixed, "fixedUpdate", &Component::fixedUpdate); }
void World::runUpdate() { dispatch(LUpdate, "update", &Component::update); }
void World::runLateUpdate() { dispatch(LLate, "lateUpdate", &Component::lateUpdate); }
void World::runGUI() { dispatch(LGui, "onGUI", &Component::onGUI); }

// ---- destruction ----

void World::markDestroyed(GameObject& go) {
    objectsChanged();
    if (go.isDestroyed()) return;
    // Set before descending, so a repeated destroy stops at the test above.
    go.destroyed_ = true;
    anyMarked_ = true;
    for (auto& c : go.components_) markDestroyed(*c);
    for (Transform* k : go.transform_.children_) markDestroyed(k->gameObject());
}

void World::destroy(GameObject& go, float delay) {
    if (delay > 0) {
        // With time 10 and a delay of 2.5 the entry is due at 12.5, and is handled by the first
        // endFrame whose time has reached that. The Ref goes empty if the target is freed sooner.
        delayedDestroys_.push_back({Ref<Object>(&go), time_.time + delay});
        return;
    }
    markDestroyed(go);
}

void World::destroy(Component& c, float delay) {
    if (delay > 0) {
        delayedDestroys_.push_back({Ref<Object>(&c), time_.time + delay});
        return;
    }
    markDestroyed(c);
}

void World::markDestroyed(Component& c) {
    objectsChanged();
    if (c.isDestroyed()) return;
    if (c.live_) {
        c.live_ = false;
        listRemove(c);
        // Remembers that onDisable is still owed, since live_ is cleared here and the callback
        // waits for freeMarked.
        c.wasLiveAtDestroy_ = true;
    }
    c.destroyed_ = true;
    scheduler_.stopAll(c);
    scheduler_.cancelInvoke(c);
    anyMarked_ = true;
}

void World::dontDestroyOnLoad(GameObject& go) {
    // Survival is decided at the root, so calling this on a child keeps its whole tree.
    GameObject& root = go.transform_.root()->gameObject();
    root.persistent_ = true;
    root.forEachInHierarchy([](GameObject& g) { g.scene_ = 0; });
}

void World::destroySceneObjects() {
    for (auto& o : objects_) {
        // Unborn roots are a scene being built right now; they stay.
        if (!o->transform_.parent_ && !o->persistent_ && !o->isDestroyed() && o->born_) markDestroyed(*o);
    }
}

void World::endFrame() {
    if (!delayedDestroys_.empty()) {
        // Entries not yet due move to the front. At time 5, dues of 4, 6 and 5 leave 6 waiting and
        // destroy 4, then 5.
        auto due = std::stable_partition(delayedDestroys_.begin(), delayedDestroys_.end(),
                                         [&](const DelayedDestroy& d) { return d.due > time_.time; });
        std::vector<DelayedDestroy> now(due, delayedDestroys_.end());
        delayedDestroys_.erase(due, delayedDestroys_.end());
        for (auto& d : now) {
            Object* o = d.target.get();
            // A target already freed gives null, which fails both casts and is skipped.
            if (auto* go = dynamic_cast<GameObject*>(o)) destroy(*go);
            else if (auto* c = dynamic_cast<Component*>(o)) destroy(*c);
        }
    }
    if (anyMarked_) freeMarked();
}

void World::freeMarked() {
    objectsChanged();
    // Cleared before the callbacks, so a destroy made by one sets it again and triggers another
    // round at the end.
    anyMarked_ = false;
    // Exit callbacks first, while the whole tree still exists.
    for (size_t i = 0; i < objects_.size(); ++i) {
        // Index loops again, as exit callbacks may add objects or components; the reference stays
        // good because the object itself does not move when objects_ grows.
        GameObject& go = *objects_[i];
        for (size_t k = 0; k < go.components_.size(); ++k) {
            Component& c = *go.components_[k];
            if (!c.destroyed_ || c.exitDelivered_) continue;
            c.exitDelivered_ = true;
            // Exit callbacks mirror what was delivered: onDisable only for a component live when
            // destroyed, onDestroy only for one that was awoken.
            if (c.wasLiveAtDestroy_) guard(c, "onDisable", [&] { c.onDisable(); });
            if (c.awoken_) guard(c, "onDestroy", [&] { c.onDestroy(); });
        }
    }
    // Components destroyed on their own (object survives).
    for (auto& o : objects_) {
        if (o->isDestroyed()) continue;
        auto& cs = o->components_;
        cs.erase(std::remove_if(cs.begin(), cs.end(), [](const std::unique_ptr<Component>& c) { return c->destroyed_; }),
                 cs.end());
    }
    // Objects: detach from surviving parents, then free.
    for (auto& o : objects_) {
        if (!o->isDestroyed()) continue;
        Transform* p = o->transform_.parent_;
        // A destroyed parent is freed in the same sweep, so its child list needs no repair.
        if (p && !p->gameObject().isDestroyed()) {
            auto& sib = p->children_;
            sib.erase(std::remove(sib.begin(), sib.end(), &o->transform_), sib.end());
        }
        for (auto& h : freeHooks_) h(*o);
        for (auto& [t, svc] : services_) svc->onObjectFreed(*o);
    }
    objects_.erase(std::remove_if(objects_.begin(), objects_.end(),
                                  [](const std::unique_ptr<GameObject>& o) { return o->isDestroyed(); }),
                   objects_.end());
    // Exit callbacks may have destroyed more.
    if (anyMarked_) freeMarked();
}

// ---- finding ----

GameObject* World::find(const std::string& nameOrPath) const {
    size_t slash = nameOrPath.find('/');
    if (slash != std::string::npos) {
        // "A/B/C" looks for a root named "A", then for "B/C" below it. If that fails or is
        // inactive, the search goes on to the next root named "A".
        std::string head = nameOrPath.substr(0, slash);
        for (auto& o : objects_) {
            if (o->isDestroyed() || !o->born_ || o->transform_.parent_ || o->name() != head) continue;
            Transform* t = o->transform_.find(nameOrPath.substr(slash + 1));
            if (t && t->gameObject().activeInHierarchy()) return &t->gameObject();
        }
        return nullptr;
    }
    // A plain name matches at any depth, and the oldest active object wins.
    for (auto& o : objects_) {
        if (!o->isDestroyed() && o->born_ && o->name() == nameOrPath && o->activeInHierarchy()) return o.get();
    }
    return nullptr;
}

GameObject* World::findWithTag(const std::string& tag) const {
    for (auto& o : objects_) {
        // Testing born_ also leaves out templates, because markTemplate clears it.
        if (!o->isDestroyed() && o->born_ && o->tag() == tag && o->activeInHierarchy()) return o.get();
    }
    return nullptr;
}

std::vector<GameObject*> World::findObjectsWithTag(const std::string& tag) const {
    std::vector<GameObject*> out;
    for (auto& o : objects_) {
        if (!o->isDestroyed() && o->born_ && o->tag() == tag && o->activeInHierarchy()) out.push_back(o.get());
    }
    return out;
}

std::vector<GameObject*> World::objects() const {
    std::vector<GameObject*> out;
    out.reserve(objects_.size());
    for (auto& o : objects_) {
        // Unlike the finds, this includes inactive objects and those of a scene still being built.
        if (!o->isDestroyed() && !o->template_) out.push_back(o.get());
    }
    return out;
}

std::vector<GameObject*> World::rootObjects() const {
    std::vector<GameObject*> out;
    for (auto& o : objects_) {
        if (!o->isDestroyed() && !o->template_ && !o->transform_.parent_) out.push_back(o.get());
    }
    return out;
}

}  // namespace zel
