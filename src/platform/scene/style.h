#pragma once
// The game's one style sheet, assets/style/ui.json: palette, type scale, button and panel
// metrics. Scene and template files refer to it instead of repeating numbers: a field value
// (or an element of one) written as a string starting with "$" is replaced by the style value
// at that dotted path before the field is read.
//
//   "color": "$primary"                 a plain name is a palette entry ("$palette.primary" works too)
//   "fontSize": "$type.title.size"
//   "sizeDelta": ["$button.primaryWidth", "$button.primaryHeight"]
//
// "$$" at the start stands for a literal "$". Colours in the palette are "#RRGGBB" or
// "#RRGGBBAA", which colour fields also accept directly.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace zel::style {

// The style sheet of the current assets folder (read once per folder; {} when it has none).
const nlohmann::json& sheet();
// The value at a path: a plain name ("panel") in the palette, then at the top level; a dotted
// path ("button.radius") at the top level, then in the palette. nullopt when there is none.
std::optional<nlohmann::json> lookup(const std::string& path);
// `value` with every style reference replaced. Throws std::runtime_error naming an unknown one.
nlohmann::json resolve(const nlohmann::json& value);
// Whether `value` holds a style reference anywhere (so the common case copies nothing).
bool hasReferences(const nlohmann::json& value);
// Forgets the loaded sheets (tests that write their own).
void clearCache();

}  // namespace zel::style
