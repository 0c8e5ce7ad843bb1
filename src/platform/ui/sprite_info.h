#pragma once
// What the UI knows of a sprite beyond its pixels: its size and its slicing border, from the
// sprites.json beside the sprite files (assets/textures/<folder>/sprites.json, keyed by the
// sprite's full name, e.g. "ui/round_rect": {"size": [48, 48], "border": [20, 20, 20, 20]}).
// Borders are pixels in the order left, bottom, right, top.
#include "platform/math/math.h"

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>

namespace zel::ui {

struct SpriteInfo {
    Vector2 size{0.f};
    float border[4] = {0, 0, 0, 0};  // left, bottom, right, top
};

// nullopt for a sprite that no sprites.json describes. Read once per file.
std::optional<SpriteInfo> spriteInfo(const std::string& sprite);
// The sprites of one sprites.json; throws (FieldError, or the JSON library's own) on a bad one.
std::map<std::string, SpriteInfo> parseSpriteSheet(const nlohmann::json& j);
void clearSpriteInfoCache();

}  // namespace zel::ui
