#pragma once
// How each kind of field value is read from a scene file, written back, and remapped when a tree
// of objects is copied. Specialise FieldTraits<T> next to a new value type to make it a field.
#include "platform/core/game_object.h"
#include "platform/math/math.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeindex>
#include <vector>

namespace zel {

struct TypeInfo;

// A field value that cannot be used; the scene loader adds the file, object path and field.
struct FieldError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What a field reader can ask of the file being read.
class ReadContext {
public:
    virtual ~ReadContext() = default;
    // Resolves a reference value ({"ref": id}) to an object of this file; throws FieldError when dangling.
    virtual GameObject* resolve(const nlohmann::json& value) = 0;
};

class WriteContext {
public:
    virtual ~WriteContext() = default;
    virtual nlohmann::json refOf(const Object* o) {
        return o ? nlohmann::json{{"ref", o->instanceId()}} : nlohmann::json();
    }
};

// Maps an object of a copied tree to its copy (or returns it unchanged when outside the tree).
using RemapFn = std::function<Object*(Object*)>;

const TypeInfo* findRecordType(std::type_index t);
void readRecord(const TypeInfo& type, void* obj, const nlohmann::json& j, ReadContext& ctx);
nlohmann::json writeRecord(const TypeInfo& type, const void* obj, WriteContext& ctx);
void remapRecord(const TypeInfo& type, void* obj, const RemapFn& remap);
std::string jsonKind(const nlohmann::json& j);

namespace detail {
[[noreturn]] inline void wrongType(const char* want, const nlohmann::json& got) {
    throw FieldError(std::string("expected ") + want + ", got " + jsonKind(got));
}

// "<number as written> is outside <range>".
[[noreturn]] void outOfRange(const nlohmann::json& j, const std::string& range);

// A JSON number as a float; FieldError when it is not a number or lies beyond the float range.
inline float toFloat(const nlohmann::json& j) {
    if (!j.is_number()) wrongType("a number", j);
    const double d = j.get<double>();
    if (!(std::fabs(d) <= static_cast<double>(std::numeric_limits<float>::max()))) outOfRange(j, "the float range");
    return static_cast<float>(d);
}

// A whole JSON number as an integer of type T; FieldError when it is not whole or does not fit T.
// Signed and unsigned JSON integers and whole floats (1e3) are all checked before any cast.
template <typename T>
T toInteger(const nlohmann::json& j, const char* want) {
    using L = std::numeric_limits<T>;
    auto range = [] {
        return "the range " + std::to_string(static_cast<long long>(L::min())) + ".." +
               std::to_string(static_cast<unsigned long long>(L::max()));
    };
    if (j.is_number_unsigned()) {
        const auto x = j.get<unsigned long long>();
        if (x > static_cast<unsigned long long>(L::max())) outOfRange(j, range());
        return static_cast<T>(x);
    }
    if (j.is_number_integer()) {
        const auto x = j.get<long long>();
        if (x < static_cast<long long>(L::min()) ||
            (x > 0 && static_cast<unsigned long long>(x) > static_cast<unsigned long long>(L::max())))
            outOfRange(j, range());
        return static_cast<T>(x);
    }
    if (j.is_number_float()) {
        const double d = j.get<double>();
        if (std::floor(d) != d) wrongType(want, j);
        // 2^digits is the first value past T's maximum, and exact in a double.
        if (!(d >= static_cast<double>(L::min()) && d < std::ldexp(1.0, L::digits))) outOfRange(j, range());
        return static_cast<T>(d);
    }
    wrongType(want, j);
}
}  // namespace detail

// Records registered with ZEL_RECORD, and any other type without a specialisation.
template <typename T, typename = void>
struct FieldTraits {
    static const TypeInfo& info() {
        const TypeInfo* t = findRecordType(typeid(T));
        if (!t) throw FieldError(std::string("type ") + typeid(T).name() + " is not registered as a record");
        return *t;
    }
    static const char* name() { return "record"; }
    static void read(T& v, const nlohmann::json& j, ReadContext& ctx) {
        if (!j.is_object()) detail::wrongType("an object", j);
        readRecord(info(), &v, j, ctx);
    }
    static nlohmann::json write(const T& v, WriteContext& ctx) { return writeRecord(info(), &v, ctx); }
    static void remap(T& v, const RemapFn& fn) {
        if (const TypeInfo* t = findRecordType(typeid(T))) remapRecord(*t, &v, fn);
    }
};

template <>
struct FieldTraits<bool> {
    static const char* name() { return "bool"; }
    static void read(bool& v, const nlohmann::json& j, ReadContext&) {
        if (j.is_boolean()) v = j.get<bool>();
        else if (j.is_number_integer() && (j.get<long long>() == 0 || j.get<long long>() == 1)) v = j.get<long long>() != 0;
        else detail::wrongType("a bool", j);
    }
    static nlohmann::json write(const bool& v, WriteContext&) { return v; }
    static void remap(bool&, const RemapFn&) {}
};

template <typename T>
struct FieldTraits<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static const char* name() { return "int"; }
    static void read(T& v, const nlohmann::json& j, ReadContext&) { v = detail::toInteger<T>(j, "an integer"); }
    static nlohmann::json write(const T& v, WriteContext&) { return v; }
    static void remap(T&, const RemapFn&) {}
};

// Floats must lie within the float range (a double cast to float beyond it is undefined); every
// number a JSON file holds is finite, the reader refuses the rest.
template <typename T>
struct FieldTraits<T, std::enable_if_t<std::is_floating_point_v<T>>> {
    static const char* name() { return "float"; }
    static void read(T& v, const nlohmann::json& j, ReadContext&) {
        if constexpr (std::is_same_v<T, float>) {
            v = detail::toFloat(j);
        } else {
            if (!j.is_number()) detail::wrongType("a number", j);
            const double d = j.get<double>();
            if (!std::isfinite(d)) throw FieldError("the number is not finite");
            v = static_cast<T>(d);
        }
    }
    static nlohmann::json write(const T& v, WriteContext&) { return v; }
    static void remap(T&, const RemapFn&) {}
};

template <typename T>
struct FieldTraits<T, std::enable_if_t<std::is_enum_v<T>>> {
    static const char* name() { return "enum"; }
    static void read(T& v, const nlohmann::json& j, ReadContext&) {
        if (!j.is_number_integer()) detail::wrongType("an integer (enum value)", j);
        v = static_cast<T>(detail::toInteger<std::underlying_type_t<T>>(j, "an integer (enum value)"));
    }
    static nlohmann::json write(const T& v, WriteContext&) { return static_cast<long long>(v); }
    static void remap(T&, const RemapFn&) {}
};

template <>
struct FieldTraits<std::string> {
    static const char* name() { return "string"; }
    static void read(std::string& v, const nlohmann::json& j, ReadContext&) {
        if (!j.is_string()) detail::wrongType("a string", j);
        v = j.get<std::string>();
    }
    static nlohmann::json write(const std::string& v, WriteContext&) { return v; }
    static void remap(std::string&, const RemapFn&) {}
};

namespace detail {
template <int N>
void readFloats(float* out, const nlohmann::json& j, const char* what) {
    if (!j.is_array() || j.size() != N) throw FieldError(std::string("expected ") + what);
    for (int i = 0; i < N; ++i) {
        if (!j[static_cast<size_t>(i)].is_number()) throw FieldError(std::string("expected ") + what);
        out[i] = toFloat(j[static_cast<size_t>(i)]);
    }
}
}  // namespace detail

template <>
struct FieldTraits<Vector2> {
    static const char* name() { return "vector2"; }
    static void read(Vector2& v, const nlohmann::json& j, ReadContext&) { detail::readFloats<2>(&v.x, j, "[x, y]"); }
    static nlohmann::json write(const Vector2& v, WriteContext&) { return {v.x, v.y}; }
    static void remap(Vector2&, const RemapFn&) {}
};

template <>
struct FieldTraits<Vector3> {
    static const char* name() { return "vector3"; }
    static void read(Vector3& v, const nlohmann::json& j, ReadContext&) { detail::readFloats<3>(&v.x, j, "[x, y, z]"); }
    static nlohmann::json write(const Vector3& v, WriteContext&) { return {v.x, v.y, v.z}; }
    static void remap(Vector3&, const RemapFn&) {}
};

namespace detail {
// "#RRGGBB" or "#RRGGBBAA" (hex digits in either case); false for anything else.
inline bool parseHexColor(const std::string& s, Color& out) {
    if ((s.size() != 7 && s.size() != 9) || s[0] != '#') return false;
    auto digit = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    float ch[4] = {1, 1, 1, 1};
    for (size_t i = 1, k = 0; i < s.size(); i += 2, ++k) {
        const int hi = digit(s[i]), lo = digit(s[i + 1]);
        if (hi < 0 || lo < 0) return false;
        ch[k] = static_cast<float>(hi * 16 + lo) / 255.f;
    }
    out = {ch[0], ch[1], ch[2], ch[3]};
    return true;
}
}  // namespace detail

template <>
struct FieldTraits<Color> {
    static const char* name() { return "color"; }
    static void read(Color& v, const nlohmann::json& j, ReadContext&) {
        if (j.is_string()) {
            if (!detail::parseHexColor(j.get<std::string>(), v))
                throw FieldError("expected a colour \"#RRGGBB\" or \"#RRGGBBAA\", got \"" + j.get<std::string>() + "\"");
        } else if (j.is_array() && j.size() == 3) {
            detail::readFloats<3>(&v.r, j, "[r, g, b] or [r, g, b, a]");
            v.a = 1;
        } else {
            detail::readFloats<4>(&v.r, j, "[r, g, b] or [r, g, b, a]");
        }
    }
    static nlohmann::json write(const Color& v, WriteContext&) { return {v.r, v.g, v.b, v.a}; }
    static void remap(Color&, const RemapFn&) {}
};

template <typename T>
struct FieldTraits<std::vector<T>> {
    static const char* name() { return "list"; }
    static void read(std::vector<T>& v, const nlohmann::json& j, ReadContext& ctx) {
        if (!j.is_array()) detail::wrongType("a list", j);
        std::vector<T> out(j.size());
        for (size_t i = 0; i < j.size(); ++i) {
            try {
                FieldTraits<T>::read(out[i], j[i], ctx);
            } catch (const FieldError& e) {
                throw FieldError("[" + std::to_string(i) + "]: " + e.what());
            }
        }
        v = std::move(out);
    }
    static nlohmann::json write(const std::vector<T>& v, WriteContext& ctx) {
        nlohmann::json a = nlohmann::json::array();
        for (const T& x : v) a.push_back(FieldTraits<T>::write(x, ctx));
        return a;
    }
    static void remap(std::vector<T>& v, const RemapFn& fn) {
        for (T& x : v) FieldTraits<T>::remap(x, fn);
    }
};

template <typename T>
struct FieldTraits<Ref<T>> {
    static const char* name() { return std::is_same_v<T, GameObject> ? "object reference" : "component reference"; }
    static void read(Ref<T>& v, const nlohmann::json& j, ReadContext& ctx) {
        if (j.is_null()) {
            v = nullptr;
            return;
        }
        GameObject* go = ctx.resolve(j);
        if constexpr (std::is_same_v<T, GameObject>) {
            v = go;
        } else if constexpr (std::is_same_v<T, Transform>) {
            static_assert(sizeof(T) == 0, "reference the object, then take its transform");
        } else {
            T* c = go->GetComponent<T>();
            if (!c) throw FieldError("object '" + go->path() + "' has no component of the referenced type");
            v = c;
        }
    }
    static nlohmann::json write(const Ref<T>& v, WriteContext& ctx) {
        if constexpr (std::is_same_v<T, GameObject>) return ctx.refOf(v.get());
        else return v ? ctx.refOf(&v.get()->gameObject()) : nlohmann::json();
    }
    static void remap(Ref<T>& v, const RemapFn& fn) {
        if (!v) return;
        Object* mapped = fn(v.get());
        v = Ref<T>(static_cast<T*>(mapped));
    }
};

}  // namespace zel
