/*
 * Keeps described types in one registry, found by name or by C++ type, and uses the descriptions
 * to read, write, remap and call by name. A field or method lookup tries the type itself, then
 * climbs to its base, while field lists and checks start from the base. Record functions and
 * FieldTraits call each other through the stored field functions, so nested records recurse. A bad
 * value travels up as a FieldError, gaining a key at each record level.
 */
#include "platform/reflect/registry.h"

#include "platform/log/log.h"

#include <cmath>
#include <stdexcept>

namespace zel {

const char* argKindName(ArgKind k) {
    switch (k) {
        case ArgKind::None: return "no";
        case ArgKind::Bool: return "bool";
        case ArgKind::Int: return "int";
        case ArgKind::Float: return "float";
        case ArgKind::String: return "string";
    }
    return "?";
}

std::string jsonKind(const nlohmann::json& j) {
    if (j.is_null()) return "null";
    if (j.is_boolean()) return "a bool";
    // Tested before is_number, which is true for integers too: 3 gives "an integer", 3.5 "a
    // number".
    if (j.is_number_integer()) return "an integer";
    if (j.is_number()) return "a number";
    if (j.is_string()) return "a string";
    if (j.is_array()) return "a list";
    return "an object";
}

namespace detail {
void outOfRange(const nlohmann::json& j, const std::string& range) { throw FieldError(j.dump() + " is outside " + range); }
}  // namespace detail

std::string rangeText(double lo, double hi) {
    auto text = [](double d) {
        // The 1e15 bound keeps the cast within long long; 0.1 and 179 give "0.1..179".
        if (d == std::floor(d) && std::fabs(d) < 1e15) return std::to_string(static_cast<long long>(d));
        return nlohmann::json(d).dump();
    };
    return text(lo) + ".." + text(hi);
}

TypeRegistry& TypeRegistry::instance() {
    // Built on first use, because types register from static initialisers of other source files,
    // whose relative order is not fixed.
    static TypeRegistry r;
    return r;
}

void TypeRegistry::add(std::unique_ptr<TypeInfo> info) {
    if (byName_.count(info->name)) throw std::logic_error("type registered twice: " + info->name);
    // Taken before the move below empties info; the TypeInfo itself stays at the same address.
    byType_[info->type] = info.get();
    byName_[info->name] = std::move(info);
}

const TypeInfo* TypeRegistry::find(const std::string& name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second.get();
}

const TypeInfo* TypeRegistry::find(std::type_index t) const {
    auto it = byType_.find(t);
    return it == byType_.end() ? nullptr : it->second;
}

// Matches the exact dynamic type: an unregistered derived class gives null, not its base's entry.
const TypeInfo* TypeRegistry::of(const Component& c) const { return find(std::type_index(typeid(c))); }

std::vector<const TypeInfo*> TypeRegistry::all() const {
    std::vector<const TypeInfo*> out;
    for (auto& [n, t] : byName_) out.push_back(t.get());
    return out;
}

const TypeInfo* TypeInfo::base() const {
    if (baseType == std::type_index(typeid(void))) return nullptr;
    // Looked up at each call, so a base may register after its derived type.
    return TypeRegistry::instance().find(baseType);
}

std::vector<const FieldInfo*> TypeInfo::fields() const {
    std::vector<const FieldInfo*> out;
    if (const TypeInfo* b = base()) out = b->fields();
    for (const FieldInfo& f : ownFields) out.push_back(&f);
    return out;
}

const FieldInfo* TypeInfo::field(const std::string& n) const {
    for (const FieldInfo& f : ownFields) {
        if (f.name == n) return &f;
    }
    const TypeInfo* b = base();
    return b ? b->field(n) : nullptr;
}

void TypeInfo::checkValues(const void* obj) const {
    if (const TypeInfo* b = base()) b->checkValues(obj);
    for (const auto& check : ownChecks) check(obj);
}

const MethodInfo* TypeInfo::method(const std::string& n) const {
    auto it = ownMethods.find(n);
    if (it != ownMethods.end()) return &it->second;
    const TypeInfo* b = base();
    return b ? b->method(n) : nullptr;
}

bool callMethod(Component& c, const std::string& method, const MethodArg& arg) {
    const TypeInfo* t = TypeRegistry::instance().of(c);
    const MethodInfo* m = t ? t->method(method) : nullptr;
    if (!m) {
        log::error("{} on '{}' has no method named '{}'", t ? t->name : std::string("component"),
                   c.gameObject().path(), method);
        return false;
    }
    // For a routine this starts it on the component. An argument that cannot be converted throws
    // std::invalid_argument instead of returning false.
    m->call(c, arg);
    return true;
}

void readField(const TypeInfo& type, void* obj, const std::string& field, const nlohmann::json& value,
               ReadContext& ctx) {
    const FieldInfo* f = type.field(field);
    if (!f) throw FieldError("unknown field of " + type.name);
    f->read(obj, value, ctx);
}

const TypeInfo* findRecordType(std::type_index t) { return TypeRegistry::instance().find(t); }

void readRecord(const TypeInfo& type, void* obj, const nlohmann::json& j, ReadContext& ctx) {
    for (auto& [key, value] : j.items()) {
        try {
            readField(type, obj, key, value, ctx);
        } catch (const FieldError& e) {
            // With a list of floats under "gears", a string as third item reads "gears: [2]:
            // expected a number, got a string".
            throw FieldError(key + ": " + e.what());
        }
    }
    // Waits for the last key because a rule may compare several fields; those absent from the JSON
    // still hold their earlier values.
    type.checkValues(obj);
}

nlohmann::json writeRecord(const TypeInfo& type, const void* obj, WriteContext& ctx) {
    nlohmann::json out = nlohmann::json::object();
    for (const FieldInfo* f : type.fields()) out[f->name] = f->write(obj, ctx);
    return out;
}

void remapRecord(const TypeInfo& type, void* obj, const RemapFn& remap) {
    // Source and destination are the same object, so plain values stay as they are and references
    // are redirected in place.
    for (const FieldInfo* f : type.fields()) f->copy(obj, obj, remap);
}

}  // namespace zel
