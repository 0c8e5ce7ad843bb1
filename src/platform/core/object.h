#pragma once
// Base of everything the world owns (game objects and components), and Ref<T>: the weak handle
// that every other holder keeps. A Ref tests false once its target has been freed; using a dead
// Ref raises MissingReferenceError, never undefined behaviour.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace zel {

class Object;

struct MissingReferenceError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

namespace detail {
// Shared between an object and every Ref to it; the object clears `target` when it is freed.
struct Handle {
    Object* target = nullptr;
};
}  // namespace detail

class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    const std::string& name() const { return name_; }
    void setName(std::string n) { name_ = std::move(n); }
    uint64_t instanceId() const { return id_; }
    // Marked by a destroy: no further callbacks; freed at the end of the frame.
    bool isDestroyed() const { return destroyed_; }

    const std::shared_ptr<detail::Handle>& handle() const { return handle_; }

protected:
    std::string name_;
    bool destroyed_ = false;
    friend class World;

private:
    std::shared_ptr<detail::Handle> handle_;
    uint64_t id_;
};

template <typename T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) : handle_(p ? static_cast<const Object*>(p)->handle() : nullptr) {}
    Ref(T& p) : Ref(&p) {}
    template <typename U, typename = std::enable_if_t<std::is_base_of_v<T, U>>>
    Ref(const Ref<U>& o) : handle_(o.rawHandle()) {}

    // The target, or nullptr when there is none or it has been freed.
    T* get() const {
        if (!handle_ || !handle_->target) return nullptr;
        return static_cast<T*>(handle_->target);
    }
    explicit operator bool() const { return get() != nullptr; }
    T* operator->() const { return &deref(); }
    T& operator*() const { return deref(); }

    bool operator==(const Ref& o) const { return get() == o.get(); }
    bool operator==(std::nullptr_t) const { return get() == nullptr; }
    bool operator==(const T* p) const { return get() == p; }

    // Whether this Ref once pointed at something (dead or alive); tells "never set" from "destroyed".
    bool wasAssigned() const { return handle_ != nullptr; }
    const std::shared_ptr<detail::Handle>& rawHandle() const { return handle_; }
    void reset() { handle_.reset(); }

private:
    T& deref() const {
        T* p = get();
        if (!p) {
            throw MissingReferenceError(handle_ ? "the object referenced here has been destroyed"
                                                : "a reference here was never assigned");
        }
        return *p;
    }
    std::shared_ptr<detail::Handle> handle_;
};

// Downcast a Ref; an empty Ref when the target is not a T.
template <typename T, typename U>
Ref<T> ref_cast(const Ref<U>& r) {
    return Ref<T>(dynamic_cast<T*>(r.get()));
}

}  // namespace zel
