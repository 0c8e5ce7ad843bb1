// A level's track from a fuzzed description: the input is the TrackBuilder's fields (one JSON
// object), read as a scene file would give them and woken as a level loads, so the whole builder
// runs: layout, meshes, fall volumes, markers, props from the real templates. The description is
// refused with an error naming the file, or the track is built within the level's bounds;
// nothing else may leave the load, and no input may hang it or take unbounded memory.
#include "fuzz_json.h"
#include "fuzz_scene.h"

#include "platform/app/frame.h"
#include "platform/core/assets.h"
#include "platform/core/world.h"
#include "track/TrackBuilder.h"
#include "track/TrackLimits.h"

ZEL_FUZZ_TARGET(track) {
    zel::setAssetsDir(ZEL_SOURCE_ASSETS);
    const std::optional<nlohmann::json> fields = zel::fuzz::parsedJson(input, "track fields");
    if (!fields || !fields->is_object()) return;
    const nlohmann::json objects = nlohmann::json::array(
        {{{"name", "Track"}, {"components", nlohmann::json::array({{{"type", "TrackBuilder"}, {"fields", *fields}}})}}});

    zel::World world;
    zel::World::Scope scope(world);
    std::vector<zel::GameObject*> roots;
    if (!zel::fuzz::buildObjects(world, objects, roots)) return;
    try {
        zel::World::LoadingScope loading(world);
        for (zel::GameObject* r : roots) world.awaken(*r);
    } catch (const zel::LoadFailure& e) {
        // Found only while building (the triangles, or memory): it names the track.
        if (std::string(e.what()).rfind("Track: ", 0) != 0) zel::fuzz::broken(std::string("the failure does not name the track: ") + e.what());
        world.destroySceneObjects();
        world.endFrame();
        return;
    }
    const zel::TrackBuilder* track = zel::TrackBuilder::current(world);
    if (!track || !track->built()) zel::fuzz::broken("a description that was read built no track");
    if (track->layout().length > zel::track::kMaxTrackLength + 1.f) zel::fuzz::broken("a road past the length bound");
    if (track->solidTriangles() > zel::track::kMaxTriangles) zel::fuzz::broken("a road past the triangle bound");
    if (static_cast<size_t>(track->propCount()) > zel::track::kMaxPropCopies) zel::fuzz::broken("props past their bound");
    zel::runHeadlessFrames(world, 2);  // the props and volumes take a step
}
