#pragma once
// Components: the behaviour attached to game objects. Every lifecycle callback is optional;
// the world calls only the ones a type overrides, each inside a guard that logs an exception
// with the object's name and lets the frame go on.
#include "platform/core/object.h"
#include "platform/sched/routine.h"

#include <cstdint>
#include <string>
#include <type_traits>

namespace zel {

class GameObject;
class Transform;
class World;
struct Collision;
class Collider;

enum Callback : uint32_t {
    kUpdate = 1u << 0,
    kFixedUpdate = 1u << 1,
    kLateUpdate = 1u << 2,
    kGUI = 1u << 3,
    kStart = 1u << 4,
    kCollisionEnter = 1u << 5,
    kCollisionStay = 1u << 6,
    kCollisionExit = 1u << 7,
    kTriggerEnter = 1u << 8,
    kTriggerExit = 1u << 9,
};

class Component : public Object {
public:
    Component() = default;
    ~Component() override = default;

    GameObject& gameObject() const { return *gameObject_; }
    Transform& transform() const;
    World& world() const;
    const std::string& tag() const;
    bool CompareTag(const std::string& t) const;

    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    // Enabled, and its object active in hierarchy.
    bool isActiveAndEnabled() const;

    // Routines owned by this component. Starting runs the routine at once to its first wait;
    // an inactive object cannot start routines (logged, returns an empty handle).
    RoutineHandle StartRoutine(Routine r);
    // Starts a routine method registered under `method` (with an optional argument).
    RoutineHandle StartRoutine(const std::string& method);
    void StopRoutine(const RoutineHandle& h);
    void StopRoutine(const std::string& method);
    void StopAllRoutines();

    // Delayed calls of registered methods, on game time.
    void Invoke(const std::string& method, float delay);
    void InvokeRepeating(const std::string& method, float delay, float rate);
    void CancelInvoke(const std::string& method);
    void CancelInvoke();
    bool IsInvoking(const std::string& method) const;
    bool IsInvoking() const;

    // Registered type name ("" if the type was never registered).
    const std::string& typeName() const;

    // Lifecycle.
    virtual void awake() {}
    virtual void onEnable() {}
    virtual void onDisable() {}
    virtual void start() {}
    virtual void update() {}
    virtual void fixedUpdate() {}
    virtual void lateUpdate() {}
    virtual void onGUI() {}
    virtual void onDestroy() {}
    virtual void onCollisionEnter(const Collision&) {}
    virtual void onCollisionStay(const Collision&) {}
    virtual void onCollisionExit(const Collision&) {}
    virtual void onTriggerEnter(Collider&) {}
    virtual void onTriggerExit(Collider&) {}
    // The app goes to the background (true) or comes back (false); see platform/app/lifecycle.h.
    virtual void onApplicationPause(bool /*paused*/) {}

    uint32_t callbacks() const { return callbacks_; }

private:
    GameObject* gameObject_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool live_ = false;  // enabled-callback delivered and not yet disabled
    bool wasLiveAtDestroy_ = false;
    bool exitDelivered_ = false;
    uint32_t callbacks_ = 0;
    mutable const std::string* typeName_ = nullptr;
    int slot_[4] = {-1, -1, -1, -1};
    friend class World;
    friend class GameObject;
    friend struct ComponentAccess;
};

// Narrow access for the registry's factories.
struct ComponentAccess {
    static void setMask(Component& c, uint32_t mask) { c.callbacks_ = mask; }
};

namespace detail {
template <typename T>
constexpr uint32_t callbackMask() {
    uint32_t m = 0;
    if constexpr (!std::is_same_v<decltype(&T::update), void (Component::*)()>) m |= kUpdate;
    if constexpr (!std::is_same_v<decltype(&T::fixedUpdate), void (Component::*)()>) m |= kFixedUpdate;
    if constexpr (!std::is_same_v<decltype(&T::lateUpdate), void (Component::*)()>) m |= kLateUpdate;
    if constexpr (!std::is_same_v<decltype(&T::onGUI), void (Component::*)()>) m |= kGUI;
    if constexpr (!std::is_same_v<decltype(&T::start), void (Component::*)()>) m |= kStart;
    using OnCollision = void (Component::*)(const Collision&);
    using OnTrigger = void (Component::*)(Collider&);
    if constexpr (!std::is_same_v<decltype(&T::onCollisionEnter), OnCollision>) m |= kCollisionEnter;
    if constexpr (!std::is_same_v<decltype(&T::onCollisionStay), OnCollision>) m |= kCollisionStay;
    if constexpr (!std::is_same_v<decltype(&T::onCollisionExit), OnCollision>) m |= kCollisionExit;
    if constexpr (!std::is_same_v<decltype(&T::onTriggerEnter), OnTrigger>) m |= kTriggerEnter;
    if constexpr (!std::is_same_v<decltype(&T::onTriggerExit), OnTrigger>) m |= kTriggerExit;
    return m;
}
}  // namespace detail

}  // namespace zel
