/*
 * Keeps two process-wide directories in function-local statics, built on first use so that static
 * initialisers elsewhere can already call in; a reference from a getter shows later changes.
 */
#include "platform/core/assets.h"

namespace zel {
namespace {
std::filesystem::path& dirRef() {
    static std::filesystem::path dir = "assets";
    return dir;
}
}  // namespace

const std::filesystem::path& assetsDir() { return dirRef(); }
void setAssetsDir(const std::filesystem::path& dir) { dirRef() = dir; }

namespace {
std::filesystem::path& dataRef() {
    static std::filesystem::path dir = ".";
    return dir;
}
}  // namespace

const std::filesystem::path& persistentDataPath() { return dataRef(); }
void setPersistentDataPath(const std::filesystem::path& dir) { dataRef() = dir; }

}  // namespace zel
