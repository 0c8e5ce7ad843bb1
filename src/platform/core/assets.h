#pragma once
// Where the game's assets live (scenes/, templates/, materials/, audio/, textures/, fonts/,
// config/, anim/). Set once at start-up from --assets; tests point it at the source tree.
#include <filesystem>

namespace zel {

const std::filesystem::path& assetsDir();
void setAssetsDir(const std::filesystem::path& dir);

// The persistent data directory (save file, settings store, service state); set from --data-dir.
const std::filesystem::path& persistentDataPath();
void setPersistentDataPath(const std::filesystem::path& dir);

}  // namespace zel
