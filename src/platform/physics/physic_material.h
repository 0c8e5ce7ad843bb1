#pragma once
// Physics materials: friction and bounciness of a collider's surface, loaded by name from
// assets/materials/<name>.json:
//   {"dynamicFriction": 0.6, "staticFriction": 0.6, "bounciness": 0,
//    "frictionCombine": "Average", "bounceCombine": "Average"}
// (every key optional; combine modes "Average", "Minimum", "Multiply", "Maximum" or 0..3).
// Loaded materials are cached per assets folder and name, so every holder shares one.
// In scene files a material field is written as the material's name, or null for none.
#include "platform/reflect/field_traits.h"

#include <memory>
#include <string>
#include <string_view>

namespace zel {

enum class PhysicMaterialCombine : int { Average = 0, Minimum = 1, Multiply = 2, Maximum = 3 };

class PhysicMaterial {
public:
    PhysicMaterial() = default;
    explicit PhysicMaterial(std::string n) : name(std::move(n)) {}

    std::string name = "Default";
    float dynamicFriction = 0.6f;
    float staticFriction = 0.6f;
    float bounciness = 0.f;
    PhysicMaterialCombine frictionCombine = PhysicMaterialCombine::Average;
    PhysicMaterialCombine bounceCombine = PhysicMaterialCombine::Average;

    // The material named `name`, or nullptr when it is missing, malformed or the name is not a
    // plain file name (no folders, no ".."); then *error (when given) says why.
    static std::shared_ptr<PhysicMaterial> load(const std::string& name, std::string* error = nullptr);
    // A material from the JSON of its file (not cached); nullptr with the reason when unusable.
    static std::shared_ptr<PhysicMaterial> fromJson(const std::string& name, const nlohmann::json& j,
                                                    std::string* error = nullptr);
    static void clearCache();

    // What a collider's own copy of a material is named after: "<name> (Instance)".
    static constexpr std::string_view kInstanceSuffix = " (Instance)";
    // Whether `name` is that of a collider's own copy of the material named `base`.
    static bool isInstanceOf(std::string_view name, std::string_view base) {
        return name.size() == base.size() + kInstanceSuffix.size() && name.starts_with(base) && name.ends_with(kInstanceSuffix);
    }

    // Combination of two surfaces' values, the stronger mode winning (Maximum > Multiply > Minimum > Average).
    static float combine(float a, PhysicMaterialCombine ma, float b, PhysicMaterialCombine mb);
};

using PhysicMaterialPtr = std::shared_ptr<PhysicMaterial>;

template <>
struct FieldTraits<std::shared_ptr<PhysicMaterial>> {
    static const char* name() { return "physics material"; }
    static void read(std::shared_ptr<PhysicMaterial>& v, const nlohmann::json& j, ReadContext&) {
        if (j.is_null()) {
            v = nullptr;
            return;
        }
        if (!j.is_string()) detail::wrongType("a physics material name (a string)", j);
        std::string why;
        auto m = PhysicMaterial::load(j.get<std::string>(), &why);
        if (!m) throw FieldError("unknown physics material '" + j.get<std::string>() + "': " + why);
        v = std::move(m);
    }
    static nlohmann::json write(const std::shared_ptr<PhysicMaterial>& v, WriteContext&) {
        return v ? nlohmann::json(v->name) : nlohmann::json();
    }
    static void remap(std::shared_ptr<PhysicMaterial>&, const RemapFn&) {}
};

}  // namespace zel
