#pragma once
// Every JSON file the game reads (scenes, templates, settings, clips, materials, service files)
// comes through here, held to the same limits: only regular files (a FIFO or a device is refused
// at once, never waited on), at most kMaxJsonFileBytes, arrays and objects nested at most
// kMaxJsonDepth deep, and every number within the double range. A fault is a SceneError of one
// line naming the file and, for the text, the line and column.
#include "platform/scene/scene_error.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace zel {

inline constexpr std::size_t kMaxJsonFileBytes = 16u << 20;
inline constexpr int kMaxJsonDepth = 1024;

// Parses `text`; `label` names it in errors (usually the file's path).
nlohmann::json parseJsonText(std::string_view text, const std::string& label);

// Reads and parses a JSON file; throws SceneError naming the file.
nlohmann::json readJsonFile(const std::filesystem::path& path, std::size_t maxBytes = kMaxJsonFileBytes);

}  // namespace zel
