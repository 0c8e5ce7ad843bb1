/*
 * Carries out the bindings of UI events and converts their arguments to and from JSON.
 * invokeBinding resolves the target object, finds the component and method through the type
 * registry, picks the argument and makes the call. Each failure on that path goes through one
 * helper that logs it, fills in the reason and returns false.
 */
#include "platform/ui/ui_event.h"

#include "platform/log/log.h"

namespace zel {

namespace ui {

ZEL_RECORD(UiBinding, "UiBinding") {
    t.field("target", &UiBinding::target);
    t.field("component", &UiBinding::component);
    t.field("method", &UiBinding::method);
    t.field("arg", &UiBinding::arg);
}

namespace {

std::string describe(const UiBinding& b) {
    std::string who = b.target ? "'" + b.target->path() + "'" : std::string("(no target)");
    return who + " " + (b.component.empty() ? "" : b.component + ".") + b.method;
}

}  // namespace

bool invokeBinding(const UiBinding& b, const MethodArg& eventArg, std::string* why) {
    auto fail = [&](const std::string& reason) {
        log::error("UI binding {}: {}", describe(b), reason);
        if (why) *why = reason;
        return false;
    };
    GameObject* go = b.target.get();
    // An object that was set and is now gone gets another message than a target that was never
    // set.
    if (!go) return fail(b.target.wasAssigned() ? "the target object has been destroyed" : "no target object");
    if (b.method.empty()) return fail("no method name");
    // The binding's own argument wins: with {"float": 0.5} set, a slider's value is not passed on.
    const MethodArg& arg = b.arg.isNone() ? eventArg : b.arg.value;

    // Handled before the component lookup, because the game object itself is not one of its
    // components.
    if (b.component == "GameObject") {
        if (b.method != "SetActive") return fail("a game object has no method '" + b.method + "' (only SetActive)");
        // The bool may also come from the event, so a UiEvent<bool> bound without an argument
        // shows and hides the object with its value.
        const bool* on = std::get_if<bool>(&arg);
        if (!on) return fail("SetActive takes a bool argument");
        go->SetActive(*on);
        return true;
    }

    Component* target = nullptr;
    const MethodInfo* m = nullptr;
    if (!b.component.empty()) {
        target = go->GetComponentByTypeName(b.component);
        if (!target) return fail("the object has no " + b.component + " component");
        const TypeInfo* t = TypeRegistry::instance().of(*target);
        m = t ? t->method(b.method) : nullptr;
        if (!m) return fail(b.component + " has no method '" + b.method + "'");
    } else {
        for (const auto& c : go->components()) {
            if (c->isDestroyed()) continue;
            const TypeInfo* t = TypeRegistry::instance().of(*c);
            // The first live component with the method wins, so component order matters when two
            // have it. A miss assigns null, so m is set after the loop only if one was found.
            if (t && (m = t->method(b.method))) {
                target = c.get();
                break;
            }
        }
        if (!m) return fail("no component of the object has a method '" + b.method + "'");
    }
    // Only an argument written in the binding is refused here. An event's value does not stop a
    // call to a method that takes none.
    if (m->arg == ArgKind::None && !b.arg.isNone()) return fail("the method takes no argument");
    // Nothing thrown by the method gets out, so UiEvent::invoke goes on to the next binding.
    try {
        m->call(*target, arg);
    } catch (const std::exception& e) {
        return fail(e.what());
    } catch (...) {
        return fail("unknown exception");
    }
    return true;
}

void detail::logListenerFailure(const char* what) { log::error("UI event listener threw: {}", what); }

}  // namespace ui

void FieldTraits<ui::BindingArg>::read(ui::BindingArg& v, const nlohmann::json& j, ReadContext&) {
    if (j.is_null() || (j.is_object() && j.empty())) {
        v.value = std::monostate{};
        return;
    }
    // Exactly one key, so that the kind is never ambiguous.
    if (!j.is_object() || j.size() != 1)
        throw FieldError("expected null or one of {\"bool\": ...}, {\"int\": ...}, {\"float\": ...}, {\"string\": ...}");
    const auto it = j.begin();
    const std::string& kind = it.key();
    const nlohmann::json& x = it.value();
    if (kind == "bool") {
        if (!x.is_boolean()) detail::wrongType("a bool", x);
        v.value = x.get<bool>();
    } else if (kind == "int") {
        // 2.0 is refused here, since the JSON library parses it as a float.
        if (!x.is_number_integer()) detail::wrongType("an integer", x);
        v.value = zel::detail::toInteger<int>(x, "an integer");
    } else if (kind == "float") {
        v.value = zel::detail::toFloat(x);
    } else if (kind == "string") {
        if (!x.is_string()) detail::wrongType("a string", x);
        v.value = x.get<std::string>();
    } else {
        throw FieldError("unknown argument kind '" + kind + "' (bool, int, float or string)");
    }
}

// Writes the form that read accepts: none becomes null, the int 2 becomes {"int": 2}. The key
// keeps the type, so a float 2 does not come back as an int.
nlohmann::json FieldTraits<ui::BindingArg>::write(const ui::BindingArg& v, WriteContext&) {
    return std::visit(
        [](const auto& x) -> nlohmann::json {
            using X = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<X, std::monostate>) return nullptr;
            else if constexpr (std::is_same_v<X, bool>) return {{"bool", x}};
            else if constexpr (std::is_same_v<X, int>) return {{"int", x}};
            else if constexpr (std::is_same_v<X, float>) return {{"float", x}};
            else return {{"string", x}};
        },
        v.value);
}

}  // namespace zel
