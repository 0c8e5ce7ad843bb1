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

}  // namespace zel
