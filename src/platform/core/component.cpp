/*
 * Forwards a component's calls to its game object and, through that object's world, to the
 * scheduler that runs routines and delayed calls. Nearly all of it goes through gameObject_, which
 * is null until GameObject::AddComponent sets it, so these methods must not be called from a
 * component's constructor.
 */
#include "platform/core/component.h"

#include "platform/core/world.h"
#include "platform/log/log.h"
#include "platform/reflect/registry.h"

namespace zel {

Transform& Component::transform() const { return gameObject_->transform(); }
World& Component::world() const { return gameObject_->world(); }
const std::string& Component::tag() const { return gameObject_->tag(); }
bool Component::CompareTag(const std::string& t) const { return gameObject_->CompareTag(t); }

// The flag is stored before the world is told, so isActiveAndEnabled already gives the new answer
// inside that call.
void Component::setEnabled(bool on) {
    if (on == enabled_) return;
    enabled_ = on;
    world().onEnabledChanged(*this);
}

bool Component::isActiveAndEnabled() const {
    return enabled_ && !isDestroyed() && gameObject_->activeInHierarchy();
}

const std::string& Component::typeName() const {
    static const std::string none;
    // Caches a pointer to the registry's own string, so the TypeInfo must stay where it is. A
    // failed look-up is not cached, so a type registered later is still found.
    if (!typeName_) {
        const TypeInfo* t = TypeRegistry::instance().of(*this);
        if (!t) return none;
        typeName_ = &t->name;
    }
    return *typeName_;
}

RoutineHandle Component::StartRoutine(Routine r) {
    // Only the object's state counts here: a disabled component on an active object can still
    // start routines.
    if (!gameObject_->activeInHierarchy() || isDestroyed()) {
        log::error("Routine couldn't be started because '{}' is inactive", gameObject_->path());
        return {};
    }
    return world().scheduler().start(*this, std::move(r));
}

RoutineHandle Component::StartRoutine(const std::string& method) {
    const TypeInfo* t = TypeRegistry::instance().of(*this);
    const MethodInfo* m = t ? t->method(method) : nullptr;
    if (!m || !m->isRoutine) {
        log::error("{} on '{}' has no routine named '{}'", typeName(), gameObject_->path(), method);
        return {};
    }
    // Checked before m->routine is called, so no routine object is created just to be refused.
    if (!gameObject_->activeInHierarchy() || isDestroyed()) {
        log::error("Routine '{}' couldn't be started because '{}' is inactive", method, gameObject_->path());
        return {};
    }
    return world().scheduler().start(*this, m->routine(*this, {}), method);
}

void Component::StopRoutine(const RoutineHandle& h) { world().scheduler().stop(h); }
void Component::StopRoutine(const std::string& method) { world().scheduler().stopByName(*this, method); }
void Component::StopAllRoutines() { world().scheduler().stopAll(*this); }

void Component::Invoke(const std::string& method, float delay) { world().scheduler().invoke(*this, method, delay); }
void Component::InvokeRepeating(const std::string& method, float delay, float rate) {
    world().scheduler().invoke(*this, method, delay, rate);
}
void Component::CancelInvoke(const std::string& method) { world().scheduler().cancelInvoke(*this, method); }
void Component::CancelInvoke() { world().scheduler().cancelInvoke(*this); }
bool Component::IsInvoking(const std::string& method) const { return world().scheduler().isInvoking(*this, method); }
bool Component::IsInvoking() const { return world().scheduler().isInvoking(*this); }

}  // namespace zel
