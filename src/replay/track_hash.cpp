/*
 * Hashes a JSON text of the track builder's registered fields, without references, plus its
 * position and angles, so the same values give the same hash.
 */
#include "replay/track_hash.h"

#include "platform/reflect/registry.h"
#include "replay/replay_file.h"
#include "track/TrackBuilder.h"

namespace zel {

uint64_t trackHash(World& world) {
    TrackBuilder* b = TrackBuilder::current(world);
    if (!b) return 0;
    nlohmann::json j = nlohmann::json::object();
    WriteContext ctx;
    if (const TypeInfo* type = TypeRegistry::instance().of(*b)) {
        for (const FieldInfo* f : type->fields()) {
            // References name scene objects, not the track.
            if (f->type.find("reference") != std::string::npos) continue;
            j[f->name] = f->write(static_cast<const Component*>(b), ctx);
        }
    }
    const Vector3 p = b->transform().position();
    const Vector3 e = b->transform().eulerAngles();
    j["origin"] = {p.x, p.y, p.z, e.x, e.y, e.z};
    // nlohmann::json objects keep their keys sorted, so the text does not depend on the order in
    // which fields are registered.
    return replay::hashBytes(j.dump());
}

}  // namespace zel
