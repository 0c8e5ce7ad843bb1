#pragma once
// The type registry: every component type registers, in its own source file, a factory, its
// fields (what scene files may set, what copying copies) and its methods callable by name
// (delayed calls, routines started by name, button bindings, animation events).
//
//   ZEL_COMPONENT(Load_level, "Load_level") {
//       t.field("level_name", &Load_level::level_name);
//       t.method("loading_Level", &Load_level::loading_Level);
//   }
#include "platform/core/game_object.h"
#include "platform/reflect/field_traits.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <variant>
#include <vector>

namespace zel {

// An argument passed to a method called by name: none, bool, int, float or string.
using MethodArg = std::variant<std::monostate, bool, int, float, std::string>;
enum class ArgKind { None, Bool, Int, Float, String };
const char* argKindName(ArgKind k);

// For a component the object pointer is its Component* (see makeField); for a record, the record.
struct FieldInfo {
    std::string name;
    std::string type;
    std::function<void(void* obj, const nlohmann::json&, ReadContext&)> read;
    std::function<nlohmann::json(const void* obj, WriteContext&)> write;
    // Copies the value from src to dst, then remaps references with `remap`.
    std::function<void(const void* src, void* dst, const RemapFn& remap)> copy;
};

struct MethodInfo {
    std::string name;
    ArgKind arg = ArgKind::None;
    bool isRoutine = false;
    std::function<void(Component&, const MethodArg&)> call;
    std::function<Routine(Component&, const MethodArg&)> routine;
};

struct TypeInfo {
    std::string name;
    std::type_index type = typeid(void);
    std::type_index baseType = typeid(void);
    bool isComponent = true;
    std::function<std::unique_ptr<Component>()> create;
    std::function<bool(const Component&)> isInstance;
    std::vector<FieldInfo> ownFields;
    std::map<std::string, MethodInfo> ownMethods;
    // Rules between fields, checked once a file has set them all (see TypeBuilder::check).
    std::vector<std::function<void(const void* obj)>> ownChecks;

    // Own fields after the base types' fields.
    std::vector<const FieldInfo*> fields() const;
    const FieldInfo* field(const std::string& n) const;
    const MethodInfo* method(const std::string& n) const;
    const TypeInfo* base() const;
    // Runs the base types' checks, then its own; throws FieldError ("field: why").
    void checkValues(const void* obj) const;
};

class TypeRegistry {
public:
    static TypeRegistry& instance();
    void add(std::unique_ptr<TypeInfo> info);
    const TypeInfo* find(const std::string& name) const;
    const TypeInfo* find(std::type_index t) const;
    // The registered type of a live component (its most derived registered type).
    const TypeInfo* of(const Component& c) const;
    std::vector<const TypeInfo*> all() const;

private:
    std::map<std::string, std::unique_ptr<TypeInfo>> byName_;
    std::map<std::type_index, const TypeInfo*> byType_;
};

namespace detail {
template <typename T>
struct MethodBinder;
}

template <typename T, typename M>
FieldInfo makeField(const std::string& name, M T::*member);

namespace detail {
// Field functions take the object as void*: for a component, a Component* (so that the cast to
// the derived type adjusts for any base layout); for a record, a pointer to the record itself.
template <typename T>
T* fromVoid(void* obj) {
    if constexpr (std::is_base_of_v<Component, T>) return static_cast<T*>(static_cast<Component*>(obj));
    else return static_cast<T*>(obj);
}
template <typename T>
const T* fromVoid(const void* obj) {
    if constexpr (std::is_base_of_v<Component, T>) return static_cast<const T*>(static_cast<const Component*>(obj));
    else return static_cast<const T*>(obj);
}
// After a field is set by name (a scene file, a template's copy, an animation), a type that keeps
// track of its own edits hears of it through its `fieldWritten()`.
template <typename T>
void written(T* obj) {
    if constexpr (requires { obj->fieldWritten(); }) obj->fieldWritten();
}
}  // namespace detail

// "0.1..179".
std::string rangeText(double lo, double hi);

// The options of a field just registered:
//   t.field("fieldOfView", &Camera::fieldOfView).range(0.1, 179);
template <typename T, typename M>
struct FieldSpec {
    FieldInfo& info;
    M T::*member;

    // A value outside lo..hi is a field error, and the field keeps its value. For numbers whose
    // type allows more than the component can use (an angle, a count per frame).
    FieldSpec& range(double lo, double hi) {
        static_assert(std::is_arithmetic_v<M> && !std::is_same_v<M, bool>, "a range needs a number field");
        info.read = [m = member, lo, hi](void* obj, const nlohmann::json& j, ReadContext& ctx) {
            M v{};
            FieldTraits<M>::read(v, j, ctx);
            if (!(static_cast<double>(v) >= lo && static_cast<double>(v) <= hi))
                detail::outOfRange(j, rangeText(lo, hi));
            detail::fromVoid<T>(obj)->*m = v;
            detail::written(detail::fromVoid<T>(obj));
        };
        return *this;
    }
};

template <typename T>
struct TypeBuilder {
    TypeInfo& info;

    // `member` may belong to a base class of T.
    template <typename M, typename C>
    FieldSpec<T, M> field(const std::string& name, M C::*member) {
        static_assert(std::is_base_of_v<C, T>, "the field must be a member of the type or of a base");
        info.ownFields.push_back(makeField<T, M>(name, static_cast<M T::*>(member)));
        return {info.ownFields.back(), static_cast<M T::*>(member)};
    }
    // Fields and methods of a registered base type are inherited.
    template <typename B>
    TypeBuilder& inherit() {
        static_assert(std::is_base_of_v<B, T>);
        info.baseType = typeid(B);
        return *this;
    }
    // A rule the values must keep once a file has set them (a gear table as long as the gear
    // count, a road wide enough to drive): `fn(const T&)` throws FieldError("field: why"). The
    // scene loader runs it after reading a component's fields, a record's reader after reading
    // the record, and reports the failure like a bad field.
    template <typename F>
    TypeBuilder& check(F fn) {
        info.ownChecks.push_back([fn](const void* obj) { fn(*detail::fromVoid<T>(obj)); });
        return *this;
    }
    template <typename F>
    TypeBuilder& method(const std::string& name, F fn) {
        MethodInfo m = detail::MethodBinder<F>::bind(name, fn);
        info.ownMethods[name] = std::move(m);
        return *this;
    }
};

template <typename T, typename M>
FieldInfo makeField(const std::string& name, M T::*member) {
    FieldInfo f;
    f.name = name;
    f.type = FieldTraits<M>::name();
    f.read = [member](void* obj, const nlohmann::json& j, ReadContext& ctx) {
        FieldTraits<M>::read(detail::fromVoid<T>(obj)->*member, j, ctx);
        detail::written(detail::fromVoid<T>(obj));
    };
    f.write = [member](const void* obj, WriteContext& ctx) {
        return FieldTraits<M>::write(detail::fromVoid<T>(obj)->*member, ctx);
    };
    f.copy = [member](const void* src, void* dst, const RemapFn& remap) {
        M& d = detail::fromVoid<T>(dst)->*member;
        d = detail::fromVoid<T>(src)->*member;
        FieldTraits<M>::remap(d, remap);
        detail::written(detail::fromVoid<T>(dst));
    };
    return f;
}

namespace detail {

template <typename A>
constexpr ArgKind argKindOf() {
    using D = std::decay_t<A>;
    if constexpr (std::is_same_v<D, bool>) return ArgKind::Bool;
    else if constexpr (std::is_same_v<D, int>) return ArgKind::Int;
    else if constexpr (std::is_same_v<D, float>) return ArgKind::Float;
    else if constexpr (std::is_same_v<D, std::string>) return ArgKind::String;
    else static_assert(sizeof(A) == 0, "methods called by name take no argument or one bool, int, float or string");
}

template <typename A>
std::decay_t<A> argAs(const MethodArg& a, const std::string& method) {
    using D = std::decay_t<A>;
    if (auto* v = std::get_if<D>(&a)) return *v;
    // Numbers convert between int and float, as a button binding's argument may be either.
    if constexpr (std::is_same_v<D, float>) {
        if (auto* i = std::get_if<int>(&a)) return static_cast<float>(*i);
    }
    if constexpr (std::is_same_v<D, int>) {
        if (auto* f = std::get_if<float>(&a)) return static_cast<int>(*f);
    }
    if (std::holds_alternative<std::monostate>(a)) return D{};
    throw std::invalid_argument("method " + method + " takes a " + argKindName(argKindOf<A>()) + " argument");
}

template <typename C, typename R>
struct MethodBinder<R (C::*)()> {
    static MethodInfo bind(const std::string& name, R (C::*fn)()) {
        MethodInfo m;
        m.name = name;
        if constexpr (std::is_same_v<R, Routine>) {
            m.isRoutine = true;
            m.routine = [fn](Component& c, const MethodArg&) { return (static_cast<C&>(c).*fn)(); };
            m.call = [fn](Component& c, const MethodArg&) { c.StartRoutine((static_cast<C&>(c).*fn)()); };
        } else {
            m.call = [fn](Component& c, const MethodArg&) { (static_cast<C&>(c).*fn)(); };
        }
        return m;
    }
};

template <typename C, typename R, typename A>
struct MethodBinder<R (C::*)(A)> {
    static MethodInfo bind(const std::string& name, R (C::*fn)(A)) {
        MethodInfo m;
        m.name = name;
        m.arg = argKindOf<A>();
        if constexpr (std::is_same_v<R, Routine>) {
            m.isRoutine = true;
            m.routine = [fn, name](Component& c, const MethodArg& a) {
                return (static_cast<C&>(c).*fn)(argAs<A>(a, name));
            };
            m.call = [fn, name](Component& c, const MethodArg& a) {
                c.StartRoutine((static_cast<C&>(c).*fn)(argAs<A>(a, name)));
            };
        } else {
            m.call = [fn, name](Component& c, const MethodArg& a) { (static_cast<C&>(c).*fn)(argAs<A>(a, name)); };
        }
        return m;
    }
};

template <typename T>
bool registerComponent(const char* name, void (*describe)(TypeBuilder<T>&)) {
    auto info = std::make_unique<TypeInfo>();
    info->name = name;
    info->type = typeid(T);
    if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>) {
        info->create = [] {
            auto c = std::make_unique<T>();
            ComponentAccess::setMask(*c, callbackMask<T>());
            return std::unique_ptr<Component>(std::move(c));
        };
    }
    info->isInstance = [](const Component& c) { return dynamic_cast<const T*>(&c) != nullptr; };
    TypeBuilder<T> b{*info};
    describe(b);
    TypeRegistry::instance().add(std::move(info));
    return true;
}

template <typename T>
bool registerRecord(const char* name, void (*describe)(TypeBuilder<T>&)) {
    auto info = std::make_unique<TypeInfo>();
    info->name = name;
    info->type = typeid(T);
    info->isComponent = false;
    TypeBuilder<T> b{*info};
    describe(b);
    TypeRegistry::instance().add(std::move(info));
    return true;
}

}  // namespace detail

// Calls a registered method by name on a component; false (and a log line) when it has none.
bool callMethod(Component& c, const std::string& method, const MethodArg& arg = {});

// Reads one field value from JSON into a component or record, by field name. Throws FieldError.
// (A record's checks run when the whole record has been read; a component's are the loader's.)
void readField(const TypeInfo& type, void* obj, const std::string& field, const nlohmann::json& value,
               ReadContext& ctx);

}  // namespace zel

#define ZEL_CONCAT_(a, b) a##b
#define ZEL_CONCAT(a, b) ZEL_CONCAT_(a, b)

// Registers a component type under `NAME` (a string literal); the body describes its fields and
// methods through `t`.
#define ZEL_COMPONENT(T, NAME) ZEL_COMPONENT_(T, NAME, __COUNTER__)
#define ZEL_COMPONENT_(T, NAME, ID)                                                                        \
    static void ZEL_CONCAT(zel_describe_, ID)(::zel::TypeBuilder<T> & t);                                  \
    [[maybe_unused]] static const bool ZEL_CONCAT(zel_registered_, ID) =                                   \
        ::zel::detail::registerComponent<T>(NAME, &ZEL_CONCAT(zel_describe_, ID));                         \
    static void ZEL_CONCAT(zel_describe_, ID)([[maybe_unused]] ::zel::TypeBuilder<T> & t)

// Registers a plain record type (a struct used as a field value: lists of settings, table rows).
#define ZEL_RECORD(T, NAME) ZEL_RECORD_(T, NAME, __COUNTER__)
#define ZEL_RECORD_(T, NAME, ID)                                                                           \
    static void ZEL_CONCAT(zel_describe_, ID)(::zel::TypeBuilder<T> & t);                                  \
    [[maybe_unused]] static const bool ZEL_CONCAT(zel_registered_, ID) =                                   \
        ::zel::detail::registerRecord<T>(NAME, &ZEL_CONCAT(zel_describe_, ID));                            \
    static void ZEL_CONCAT(zel_describe_, ID)([[maybe_unused]] ::zel::TypeBuilder<T> & t)
