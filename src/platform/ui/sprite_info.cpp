/*
 * Answers what size and border a sprite has, from a process-wide cache of parsed sprites.json
 * files. spriteInfo derives the folder from the sprite's name, loads that folder's sheet on the
 * first lookup and answers later ones from memory, until clearSpriteInfoCache makes the next
 * lookup read the disk again. One mutex guards the map and is held during the file read, so a
 * second thread waits for a loading sheet instead of loading it twice.
 */
#include "platform/ui/sprite_info.h"

#include "platform/core/assets.h"
#include "platform/log/log.h"
#include "platform/reflect/field_traits.h"
#include "platform/scene/json_file.h"
#include "platform/store/atomic_file.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

namespace zel::ui {

namespace {

struct SpriteSheets {
    std::mutex mutex;
    std::map<std::filesystem::path, std::map<std::string, SpriteInfo>> files;
};
SpriteSheets& spriteSheets() {
    static SpriteSheets s;
    return s;
}

// A missing or bad file gives an empty map, which spriteInfo caches like a good one: the error is
// logged once and the file is not tried again until the cache is cleared.
std::map<std::string, SpriteInfo> readSpriteSheet(const std::filesystem::path& file) {
    if (fileKind(file) == FileKind::Missing) return {};
    try {
        return parseSpriteSheet(readJsonFile(file));
    } catch (const std::exception& e) {
        log::error("{}: {}", file.string(), e.what());
        return {};
    }
}

}  // namespace

std::map<std::string, SpriteInfo> parseSpriteSheet(const nlohmann::json& j) {
    if (!j.is_object()) throw FieldError("a sprite sheet is an object of sprite name -> {size, border}");
    std::map<std::string, SpriteInfo> out;
    for (auto& [name, v] : j.items()) {
        if (!v.is_object()) throw FieldError(name + ": expected an object");
        SpriteInfo info;
        const auto& size = v.at("size");
        if (!size.is_array()) throw FieldError(name + ": size: expected [width, height]");
        // at() throws when an entry is absent; entries past the second are ignored.
        info.size = {zel::detail::toFloat(size.at(0)), zel::detail::toFloat(size.at(1))};
        if (v.contains("border")) {
            const auto& border = v["border"];
            if (!border.is_array()) throw FieldError(name + ": border: expected [left, bottom, right, top]");
            for (int i = 0; i < 4; ++i) info.border[i] = std::max(0.f, zel::detail::toFloat(border.at(static_cast<size_t>(i))));
        }
        out[name] = info;
    }
    return out;
}

std::optional<SpriteInfo> spriteInfo(const std::string& sprite) {
    if (sprite.empty() || sprite.find("..") != std::string::npos) return std::nullopt;
    const auto slash = sprite.rfind('/');
    // "ui/round_rect" leads to textures/ui/sprites.json, a name without a slash to
    // textures/sprites.json.
    const std::filesystem::path folder = assetsDir() / "textures" / (slash == std::string::npos ? "" : sprite.substr(0, slash));
    const std::filesystem::path file = folder / "sprites.json";
    SpriteSheets& s = spriteSheets();
    std::lock_guard lock(s.mutex);
    auto it = s.files.find(file);
    if (it == s.files.end()) it = s.files.emplace(file, readSpriteSheet(file)).first;
    std::string key = sprite;
    // "ui/round_rect.png" and "ui/round_rect" find the same entry.
    if (key.size() > 4 && key.compare(key.size() - 4, 4, ".png") == 0) key.resize(key.size() - 4);
    auto found = it->second.find(key);
    if (found == it->second.end()) return std::nullopt;
    return found->second;
}

void clearSpriteInfoCache() {
    SpriteSheets& s = spriteSheets();
    std::lock_guard lock(s.mutex);
    s.files.clear();
}

}  // namespace zel::ui
