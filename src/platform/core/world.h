#pragma once
// The world owns every game object and component, delivers their lifecycle callbacks in the frame
// order, and frees what was destroyed at the end of the frame.
#include "platform/core/game_object.h"
#include "platform/sched/scheduler.h"
#include "platform/time/time.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

namespace zel {

class World;

// A per-world service (physics, UI, audio, input, animation, rendering). Created on first use by
// World::service<S>(); the frame loop calls its hooks at their places in the frame.
class WorldService {
public:
    virtual ~WorldService() = default;
    virtual void onFrameStart() {}             // step 1, after input is polled
    virtual void onBeforePhysicsStep() {}      // step 3, once per 0.02 s step, before the step callbacks
    virtual void onPhysicsStep() {}            // step 3, once per 0.02 s step, after the step callbacks
    virtual void onPhysicsDone() {}            // step 3, after the frame's last physics step (or none)
    virtual void onLateFrame() {}              // step 6, after late per-frame callbacks (animation sampling)
    virtual void onRender() {}                 // step 7
    virtual void onFrameEnd() {}               // step 8, before objects are freed
    virtual void onObjectFreed(GameObject&) {} // an object is about to be freed
    virtual void onSceneLoaded() {}            // after a scene's objects were created
    virtual void onApplicationPause(bool) {}   // to the background (true) and back; see app/lifecycle.h
    virtual void onLowMemory() {}              // the system is short of memory: drop what can be rebuilt
};

class World {
public:
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // The world that game code talks to. Exactly one is current at a time.
    static World& current();
    static World* currentOrNull();
    struct Scope {
        explicit Scope(World& w);
        ~Scope();
        World* previous;
    };

    TimeState& time() { return time_; }

    // The world's service of type S (constructed as S(World&) on first use).
    template <typename S>
    S& service() {
        if (S* s = findService<S>()) return *s;
        services_.emplace_back(std::type_index(typeid(S)), std::make_unique<S>(*this));
        S& made = static_cast<S&>(*services_.back().second);
        remember(serviceSlot<S>(), &made);
        return made;
    }
    template <typename S>
    S* findService() const {
        // Game code asks for services many times a frame: a table by type number answers without
        // comparing type names (which compares strings).
        const size_t slot = serviceSlot<S>();
        if (slot < bySlot_.size() && bySlot_[slot]) return static_cast<S*>(bySlot_[slot]);
        for (auto& [t, p] : services_) {
            if (t == std::type_index(typeid(S))) {
                remember(slot, p.get());
                return static_cast<S*>(p.get());
            }
        }
        return nullptr;
    }
    // In creation order; the frame loop walks these.
    const std::vector<std::pair<std::type_index, std::unique_ptr<WorldService>>>& services() const {
        return services_;
    }
    Scheduler& scheduler() { return scheduler_; }

    // Creates an object. When `born` is false (scene and template construction), no callback
    // fires until awaken() is called on it or an ancestor.
    GameObject& createObject(std::string name = "GameObject", Transform* parent = nullptr, bool born = true);
    // Delivers created and enabled callbacks to a constructed tree, in hierarchy order.
    void awaken(GameObject& root);
    // Marks a constructed, unborn tree as a template (see GameObject::isTemplate).
    void markTemplate(GameObject& root);

    // Destroy now (marked at once, freed at the end of the frame) or after seconds of game time.
    void destroy(GameObject& go, float delay = 0);
    void destroy(Component& c, float delay = 0);
    void dontDestroyOnLoad(GameObject& go);

    // Finds among active objects only.
    GameObject* find(const std::string& nameOrPath) const;
    GameObject* findWithTag(const std::string& tag) const;
    std::vector<GameObject*> findObjectsWithTag(const std::string& tag) const;
    template <typename T>
    T* findObjectOfType(bool includeInactive = false) const;
    template <typename T>
    std::vector<T*> findObjectsOfType(bool includeInactive = false) const;

    // Every live (not destroyed) object, in creation order.
    std::vector<GameObject*> objects() const;
    std::vector<GameObject*> rootObjects() const;
    size_t objectCount() const { return objects_.size(); }

    // Scenes: objects created from now on belong to `scene`.
    int activeScene() const { return activeScene_; }
    void setActiveScene(int id) { activeScene_ = id; }
    // Destroys every object that is not marked to survive scene loads.
    void destroySceneObjects();

    // Frame phases, called by the frame loop in order.
    void runStarts();
    void runFixedUpdate();
    void runUpdate();
    void runLateUpdate();
    void runGUI();
    void endFrame();  // due delayed destroys, then frees everything marked

    // Runs fn inside the callback guard: an exception is logged with the component and object.
    // While a scene load wakes its objects (see LoadingScope), a LoadFailure or an allocation
    // failure goes on to the loader instead, as a LoadFailure naming the component.
    static void guard(Component& c, const char* what, const std::function<void()>& fn);
    struct LoadingScope {
        explicit LoadingScope(World& w) : world(w) { ++world.loading_; }
        ~LoadingScope() { --world.loading_; }
        LoadingScope(const LoadingScope&) = delete;
        LoadingScope& operator=(const LoadingScope&) = delete;
        World& world;
    };
    bool loadingScene() const { return loading_ > 0; }

    // Called by GameObject and Component.
    void onComponentAdded(GameObject& go, Component& c);
    void onActiveChanged(GameObject& go, bool wasActiveInHierarchy);
    void onEnabledChanged(Component& c);

    // Hooks for services that track objects (physics, UI): called when an object is freed.
    using FreeHook = std::function<void(GameObject&)>;
    void addFreeHook(FreeHook h) { freeHooks_.push_back(std::move(h)); }

    // Counts every change to which objects and components a type look-up can see (created,
    // born, activated, enabled, re-parented, destroyed, freed): look-ups answer from their last
    // scan while it stands still.
    void objectsChanged() { ++objectsSerial_; }
    // Counts every change of an object's layer (GameObject::setLayer): what keeps layers, as
    // the physics bodies do, compares them only when it moved.
    void layersChanged() { ++layersSerial_; }
    uint64_t layersSerial() const { return layersSerial_; }

private:
    enum ListId { LUpdate = 0, LFixed = 1, LLate = 2, LGui = 3 };
    void goLive(Component& c);
    void goDead(Component& c);
    void listAdd(Component& c);
    void listRemove(Component& c);
    void compact(int list);
    void dispatch(int list, const char* what, void (Component::*fn)());
    void activateTree(GameObject& go);
    void deactivateTree(GameObject& go);
    void markDestroyed(GameObject& go);
    void markDestroyed(Component& c);
    void freeMarked();

    TimeState time_;
    Scheduler scheduler_;
    std::vector<std::unique_ptr<GameObject>> objects_;
    std::vector<Component*> lists_[4];
    int holes_[4] = {0, 0, 0, 0};
    std::vector<Ref<Component>> pendingStart_;
    struct DelayedDestroy {
        Ref<Object> target;
        double due;
    };
    std::vector<DelayedDestroy> delayedDestroys_;
    bool anyMarked_ = false;
    int loading_ = 0;
    int activeScene_ = 1;
    std::vector<FreeHook> freeHooks_;
    std::vector<std::pair<std::type_index, std::unique_ptr<WorldService>>> services_;
    mutable std::vector<WorldService*> bySlot_;  // services_ by their type's number (null: not looked up yet)
    static size_t nextServiceSlot();
    template <typename S>
    static size_t serviceSlot() {
        static const size_t slot = nextServiceSlot();
        return slot;
    }
    void remember(size_t slot, WorldService* s) const {
        if (slot >= bySlot_.size()) bySlot_.resize(slot + 1, nullptr);
        bySlot_[slot] = s;
    }
    uint64_t objectsSerial_ = 0;
    uint64_t layersSerial_ = 0;
    struct FoundOfType {
        uint64_t serial = ~uint64_t{0};
        std::vector<void*> found;  // the T* of the last scan
    };
    mutable std::vector<std::pair<std::type_index, FoundOfType>> foundOfType_[2];  // [includeInactive]
};

template <typename T>
T* World::findObjectOfType(bool includeInactive) const {
    for (auto& o : objects_) {
        if (o->isDestroyed() || !o->born_) continue;
        if (!includeInactive && !o->activeInHierarchy()) continue;
        if (T* c = o->GetComponent<T>()) {
            if (includeInactive || c->enabled()) return c;
        }
    }
    return nullptr;
}

template <typename T>
std::vector<T*> World::findObjectsOfType(bool includeInactive) const {
    auto& slots = foundOfType_[includeInactive ? 1 : 0];
    const std::type_index type(typeid(T));
    FoundOfType* slot = nullptr;
    for (auto& [t, f] : slots) {
        if (t == type) slot = &f;
    }
    if (!slot) slot = &slots.emplace_back(type, FoundOfType{}).second;
    if (slot->serial != objectsSerial_) {
        slot->found.clear();
        for (auto& o : objects_) {
            if (o->isDestroyed() || !o->born_) continue;
            if (!includeInactive && !o->activeInHierarchy()) continue;
            for (auto& comp : o->components()) {
                if (comp->isDestroyed()) continue;
                T* c = dynamic_cast<T*>(comp.get());
                if (c && (includeInactive || c->enabled())) slot->found.push_back(c);
            }
        }
        slot->serial = objectsSerial_;
    }
    std::vector<T*> out;
    out.reserve(slot->found.size());
    for (void* c : slot->found) out.push_back(static_cast<T*>(c));
    return out;
}

}  // namespace zel
