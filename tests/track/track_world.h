#pragma once
// A hand-made world holding one track, built from pieces the test gives, with ray helpers that
// look at the road through the physics world as the car's wheels do.
#include "platform/core/assets.h"
#include "platform/core/world.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"
#include "track/TrackBuilder.h"

#include <functional>
#include <vector>

namespace zel::test {

struct TrackWorld {
    World w;
    World::Scope scope{w};
    TrackBuilder* track = nullptr;

    explicit TrackWorld(std::vector<TrackPiece> pieces, const std::function<void(TrackBuilder&)>& setup = {}) {
        setAssetsDir(ZEL_SOURCE_ASSETS);
        GameObject& go = w.createObject("Track", nullptr, false);
        track = &go.AddComponent<TrackBuilder>();
        track->pieces = std::move(pieces);
        track->ground = "none";
        if (setup) setup(*track);
        w.awaken(go);
    }

    const track::TrackLayout& layout() const { return track->layout(); }

    // The solid road straight below `p` (triggers ignored), if any within 40 m.
    bool roadBelow(const Vector3& p, RaycastHit& hit) {
        return Physics::Raycast(p, Vector3(0, -1, 0), hit, 40.f, Physics::DefaultRaycastLayers,
                                QueryTriggerInteraction::Ignore);
    }
    // The first fall volume straight below `p`, if any within `range`.
    bool boundsBelow(const Vector3& p, float range, RaycastHit& hit) {
        for (const RaycastHit& h : Physics::RaycastAll(p, Vector3(0, -1, 0), range, Physics::DefaultRaycastLayers,
                                                       QueryTriggerInteraction::Collide)) {
            if (h.collider && h.collider->gameObject().CompareTag("WorldBounds")) {
                hit = h;
                return true;
            }
        }
        return false;
    }
    std::vector<GameObject*> named(const std::string& name) {
        std::vector<GameObject*> out;
        for (GameObject* g : w.objects())
            if (g->name() == name) out.push_back(g);
        return out;
    }
};

inline TrackPiece piece(const std::string& type, float length, std::function<void(TrackPiece&)> more = {}) {
    TrackPiece p;
    p.type = type;
    p.length = length;
    if (more) more(p);
    return p;
}

inline TrackPiece curve(float radius, float angle, float bank = 0, float rise = 0) {
    TrackPiece p;
    p.type = "curve";
    p.radius = radius;
    p.angle = angle;
    p.bank = bank;
    p.rise = rise;
    return p;
}

}  // namespace zel::test
