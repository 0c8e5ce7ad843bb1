#pragma once
// What the targets that build objects share: the objects read as a scene file gives them, under
// the file name "scenes/Fuzz.json", and a refusal that must name that file.
#include "fuzz_target.h"

#include "platform/core/world.h"
#include "platform/scene/builder.h"

#include <vector>

namespace zel::fuzz {

inline constexpr const char* kSceneFile = "scenes/Fuzz.json";

// Builds `objects` into `world`; false (what it made taken back) when the file is refused.
inline bool buildObjects(World& world, const nlohmann::json& objects, std::vector<GameObject*>& roots) {
    SceneBuilder builder(world, kSceneFile);
    try {
        roots = builder.build(objects);
        return true;
    } catch (const SceneError& e) {
        const std::string what = e.what();
        if (what.rfind(std::string(kSceneFile) + ": ", 0) != 0) broken("the error does not name the file: " + what);
        builder.discard();
        world.endFrame();
        return false;
    }
}

}  // namespace zel::fuzz
