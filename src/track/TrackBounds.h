#pragma once
// The fall volumes under a track: a floor under everything, and columns that rise to a little
// below the road wherever the road passes, so a car that drops off is caught within a second,
// yet no volume ever reaches into a road (the lower turns of a spiral included).
#include "platform/math/math.h"
#include "track/TrackLayout.h"

#include <vector>

namespace zel::track {

struct BoundsBox {
    Vector3 min{0.f}, max{0.f};
    bool contains(const Vector3& p) const {
        return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y && p.z >= min.z && p.z <= max.z;
    }
};

struct BoundsSettings {
    float cell = 16.f;       // plan size of one column
    float margin = 40.f;     // how far beside the road the raised columns reach
    float clearance = 10.f;  // how far below the road's underside they stop
    float deckThickness = 0.8f;
    float floorSpread = 700.f;  // how far the floor reaches past the track in plan
};

// The floor first, then the columns (merged into as few boxes as their heights allow).
std::vector<BoundsBox> buildWorldBounds(const TrackLayout& layout, const BoundsSettings& settings);

}  // namespace zel::track
