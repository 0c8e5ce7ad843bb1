#include "platform/ui/sprite_info.h"

#include "platform/core/assets.h"
#include "platform/log/log.h"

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

std::map<std::string, SpriteInfo> readSpriteSheet(const std::filesystem::path& file) {
    std::map<std::string, SpriteInfo> out;
    std::ifstream in(file, std::ios::binary);
    if (!in) return out;
    try {
        const nlohmann::json j = nlohmann::json::parse(in);
        for (auto& [name, v] : j.items()) {
            SpriteInfo info;
            const auto& size = v.at("size");
            info.size = {size.at(0).get<float>(), size.at(1).get<float>()};
            if (v.contains("border")) {
                for (int i = 0; i < 4; ++i) info.border[i] = std::max(0.f, v["border"].at(static_cast<size_t>(i)).get<float>());
            }
            out[name] = info;
        }
    } catch (const std::exception& e) {
        log::error("{}: {}", file.string(), e.what());
        out.clear();
    }
    return out;
}

}  // namespace

std::optional<SpriteInfo> spriteInfo(const std::string& sprite) {
    if (sprite.empty() || sprite.find("..") != std::string::npos) return std::nullopt;
    const auto slash = sprite.rfind('/');
    const std::filesystem::path folder = assetsDir() / "textures" / (slash == std::string::npos ? "" : sprite.substr(0, slash));
    const std::filesystem::path file = folder / "sprites.json";
    SpriteSheets& s = spriteSheets();
    std::lock_guard lock(s.mutex);
    auto it = s.files.find(file);
    if (it == s.files.end()) it = s.files.emplace(file, readSpriteSheet(file)).first;
    std::string key = sprite;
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
