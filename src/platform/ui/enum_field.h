#pragma once
// Enum fields that scene files may write by name ("Filled") or by number (1). Reading rejects
// names and numbers outside the enum, so a component never holds a value it has no case for.
//
//   template <> struct zel::ui::EnumNames<ImageType> {
//       static constexpr std::array<const char*, 2> names{"Simple", "Filled"};
//   };
//   template <> struct zel::FieldTraits<ui::ImageType> : ui::NamedEnumTraits<ui::ImageType> {};
#include "platform/reflect/field_traits.h"

#include <array>
#include <string>

namespace zel::ui {

// Specialise with `static constexpr std::array<const char*, N> names`, indexed by the enum's value.
template <typename E>
struct EnumNames;

template <typename E>
const char* enumName(E v) {
    const auto& names = EnumNames<E>::names;
    auto i = static_cast<size_t>(v);
    return i < names.size() ? names[i] : "?";
}

template <typename E>
struct NamedEnumTraits {
    static const char* name() { return "enum"; }
    static void read(E& v, const nlohmann::json& j, ReadContext&) {
        const auto& names = EnumNames<E>::names;
        if (j.is_string()) {
            const std::string s = j.get<std::string>();
            for (size_t i = 0; i < names.size(); ++i) {
                if (s == names[i]) {
                    v = static_cast<E>(i);
                    return;
                }
            }
            std::string all;
            for (const char* n : names) all += (all.empty() ? "" : ", ") + std::string(n);
            throw FieldError("unknown value '" + s + "' (one of " + all + ")");
        }
        if (j.is_number_integer()) {
            long long x = j.get<long long>();
            if (x < 0 || x >= static_cast<long long>(names.size()))
                throw FieldError("enum value " + std::to_string(x) + " out of range");
            v = static_cast<E>(x);
            return;
        }
        zel::detail::wrongType("a name or an integer", j);
    }
    static nlohmann::json write(const E& v, WriteContext&) { return enumName(v); }
    static void remap(E&, const RemapFn&) {}
};

}  // namespace zel::ui
