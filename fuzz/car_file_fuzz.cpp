// A car from a fuzzed car file: the input is a list of overrides (one JSON list, as a car file gives
// its figures) put on a shipped car, read as the garage or a level reads a car file. The car is
// refused with an error naming the file, or it passes the rules a car is driven on and is
// dropped onto a floor for a second of physics; nothing else may leave the load.
#include "fuzz_json.h"
#include "fuzz_scene.h"

#include "platform/app/frame.h"
#include "platform/core/assets.h"
#include "platform/core/world.h"
#include "platform/physics/collider.h"
#include "vehicle/TorqCarControllerV2.h"

ZEL_FUZZ_TARGET(car_file) {
    zel::setAssetsDir(ZEL_SOURCE_ASSETS);
    const std::optional<nlohmann::json> overrides = zel::fuzz::parsedJson(input, "car overrides");
    if (!overrides || !overrides->is_array()) return;
    const nlohmann::json objects = nlohmann::json::array(
        {{{"name", "Floor"},
          {"transform", {{"position", {0, -0.5, 0}}}},
          {"components", nlohmann::json::array({{{"type", "BoxCollider"}, {"fields", {{"size", {200, 1, 200}}}}}})}},
         {{"template", "cars/Car3"}, {"name", "Car"}, {"active", true}, {"transform", {{"position", {0, 0.6, 0}}}},
          {"overrides", *overrides}}});

    zel::World world;
    zel::World::Scope scope(world);
    std::vector<zel::GameObject*> roots;
    if (!zel::fuzz::buildObjects(world, objects, roots)) return;
    for (zel::GameObject* r : roots) world.awaken(*r);
    for (zel::TorqCarControllerV2* car : world.findObjectsOfType<zel::TorqCarControllerV2>(true)) {
        const std::string why = car->dataError();
        if (!why.empty()) zel::fuzz::broken("a car file that was read gives an undrivable car: " + why);
    }
    zel::runHeadlessFrames(world, 60);
}
