#pragma once
// UI events: a list of bindings set in scene files (target object, optional component type,
// method name, optional argument), called through the type registry, plus run-time listeners
// added by code.
//
//   "onClick": [ {"target": {"ref": 3}, "method": "OnButtonAgreed"},
//                {"target": {"ref": 7}, "component": "PlaySound", "method": "Play", "arg": {"int": 2}} ]
//
// A binding without an argument of its own passes the event's value (a slider's float, a
// dropdown's index) to a method that takes one. The component "GameObject" names the object
// itself, whose one method is SetActive(bool).
#include "platform/core/game_object.h"
#include "platform/reflect/field_traits.h"
#include "platform/reflect/registry.h"

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace zel::ui {

// A binding's own argument. Scene files write null or {} for none, or one of {"bool": true},
// {"int": 2}, {"float": 0.5}, {"string": "Garage"}.
struct BindingArg {
    MethodArg value;
    bool isNone() const { return std::holds_alternative<std::monostate>(value); }
    bool operator==(const BindingArg&) const = default;
};

struct UiBinding {
    Ref<GameObject> target;
    std::string component;  // registered type name; empty: the first component that has the method
    std::string method;
    BindingArg arg;
};

// Calls one binding. `eventArg` is passed when the binding has no argument of its own. Returns
// false (with the reason in `why` when given) when the target is gone, nothing on it has the
// method, or the call threw; the reason is logged either way.
bool invokeBinding(const UiBinding& binding, const MethodArg& eventArg = {}, std::string* why = nullptr);

namespace detail {
template <typename T>
MethodArg toMethodArg(const T& v) {
    using D = std::decay_t<T>;
    if constexpr (std::is_same_v<D, bool> || std::is_same_v<D, int> || std::is_same_v<D, float> ||
                  std::is_same_v<D, std::string>)
        return MethodArg(v);
    else
        return MethodArg();  // values that no method by name can take
}
void logListenerFailure(const char* what);
}  // namespace detail

// An event carrying zero or one value. Bindings run first, in order, then listeners in the order
// they were added. A failing binding or a throwing listener is logged and the rest still run.
// Copying an event copies its bindings only: listeners belong to the code that added them.
template <typename... A>
class UiEvent {
    static_assert(sizeof...(A) <= 1, "a UI event carries at most one value");

public:
    using Listener = std::function<void(A...)>;

    std::vector<UiBinding> bindings;

    UiEvent() = default;
    UiEvent(const UiEvent& o) : bindings(o.bindings) {}
    UiEvent& operator=(const UiEvent& o) {
        bindings = o.bindings;
        return *this;
    }
    UiEvent(UiEvent&&) noexcept = default;
    UiEvent& operator=(UiEvent&&) noexcept = default;

    // Returns an id for removeListener.
    int addListener(Listener fn) {
        auto e = std::make_shared<Entry>();
        e->id = ++nextId_;
        e->fn = std::move(fn);
        listeners_.push_back(e);
        return e->id;
    }
    void removeListener(int id) {
        for (size_t i = 0; i < listeners_.size(); ++i) {
            if (listeners_[i]->id == id) {
                listeners_[i]->removed = true;
                listeners_.erase(listeners_.begin() + static_cast<long>(i));
                return;
            }
        }
    }
    // Removes the run-time listeners; the bindings stay.
    void removeAllListeners() {
        for (auto& e : listeners_) e->removed = true;
        listeners_.clear();
    }
    size_t listenerCount() const { return listeners_.size(); }

    void invoke(A... args) {
        // Snapshots: a call may change the bindings or the listeners.
        const std::vector<UiBinding> calls = bindings;
        const auto listeners = listeners_;
        MethodArg eventArg;
        if constexpr (sizeof...(A) == 1) eventArg = detail::toMethodArg(args...);
        for (const UiBinding& b : calls) invokeBinding(b, eventArg);
        for (const auto& e : listeners) {
            if (e->removed) continue;  // removed by an earlier one
            try {
                e->fn(args...);
            } catch (const std::exception& ex) {
                detail::logListenerFailure(ex.what());
            } catch (...) {
                detail::logListenerFailure("unknown exception");
            }
        }
    }

private:
    struct Entry {
        int id = 0;
        bool removed = false;
        Listener fn;
    };
    std::vector<std::shared_ptr<Entry>> listeners_;
    int nextId_ = 0;
};

}  // namespace zel::ui

namespace zel {

template <>
struct FieldTraits<ui::BindingArg> {
    static const char* name() { return "binding argument"; }
    static void read(ui::BindingArg& v, const nlohmann::json& j, ReadContext&);
    static nlohmann::json write(const ui::BindingArg& v, WriteContext&);
    static void remap(ui::BindingArg&, const RemapFn&) {}
};

// An event field is its list of bindings.
template <typename... A>
struct FieldTraits<ui::UiEvent<A...>> {
    using List = FieldTraits<std::vector<ui::UiBinding>>;
    static const char* name() { return "event"; }
    static void read(ui::UiEvent<A...>& v, const nlohmann::json& j, ReadContext& ctx) { List::read(v.bindings, j, ctx); }
    static nlohmann::json write(const ui::UiEvent<A...>& v, WriteContext& ctx) { return List::write(v.bindings, ctx); }
    static void remap(ui::UiEvent<A...>& v, const RemapFn& fn) { List::remap(v.bindings, fn); }
};

}  // namespace zel
