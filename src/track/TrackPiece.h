#pragma once
// What a level designer writes to describe a track: a list of pieces laid end to end, and the
// things placed along it by distance (checkpoints, reposition points, props).
//
//   {"type": "straight", "length": 60}
//   {"type": "curve", "radius": 45, "angle": 90, "bank": 6}        positive angles turn right
//   {"type": "slope", "length": 80, "rise": 12}                      eased in and out, no kink
//   {"type": "ramp", "length": 14, "rise": 2.5}                      kicker; usually a gap follows
//   {"type": "gap", "length": 16, "rise": -1}                        no road; far side 1 m lower
//   {"type": "landing", "length": 20, "rise": -2}                    after a gap: falls away, then levels
//   {"type": "narrow", "length": 50, "width": 6}                     a straight of another width
//   {"type": "surface", "length": 40, "surface": "grass"}            a straight of grass or sand
//
// Every piece may also set `width`, `surface`, `rails` ("both", "left", "right", "none"),
// `kerbs`, `line` (where the computer driver drives: metres right of the centre), `maxSpeed`
// (the computer driver's cap there, in the car's speed unit), `boost`, `hazard` (no automatic
// checkpoint or reposition point there), `bridged` (a gap that a prop spans: it is driven
// over, not jumped) and a `name` that markers and props can refer to.
#include "platform/reflect/field_traits.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace zel {

struct TrackPiece {
    std::string type = "straight";
    std::string name;
    float length = 0;
    float radius = 0;
    float angle = 0;
    float bank = 0;
    float rise = 0;
    float width = 0;       // 0: the track's own width
    std::string surface;   // "" / "asphalt", "grass", "sand"
    std::string rails;     // "": the track's default
    int kerbs = -1;        // -1: on curves only; 0 off; 1 on
    float line = 0;
    float maxSpeed = 0;    // 0: no cap
    bool boost = false;
    bool hazard = false;
    bool bridged = false;  // a gap a prop spans (a bridge, slabs): driven over, not jumped
};

// A place along the track: `distance` from the start, or `at` metres into the piece named `piece`.
struct TrackMarker {
    float distance = 0;
    std::string piece;
    float at = 0;
};

// Any JSON value kept as it is (a prop's template overrides, built later by the scene builder).
struct TrackJson {
    nlohmann::json value;
    bool operator==(const TrackJson&) const = default;
};

template <>
struct FieldTraits<TrackJson> {
    static const char* name() { return "json"; }
    static void read(TrackJson& v, const nlohmann::json& j, ReadContext&) { v.value = j; }
    static nlohmann::json write(const TrackJson& v, WriteContext&) { return v.value; }
    static void remap(TrackJson&, const RemapFn&) {}
};

// A copy of a template placed on the road: `offset` metres right of the centre, `height` above
// the surface, turned by `yaw` degrees from the road's heading (and by the road's slope and bank
// unless `upright`). `every` repeats it every so many metres up to `until` (0: the piece's end,
// or the track's end for an absolute distance). `heightFields` names float fields of the copy
// that hold world heights ("Block/rotate_.center_val", "rotate_.y" on the copy itself): the
// template gives them in metres above the road at the prop's place, and they are moved up to
// that height, so a bobbing block or a rising platform works on any level.
struct TrackProp {
    std::string name;
    std::string template_;
    float distance = 0;
    std::string piece;
    float at = 0;
    float offset = 0;
    float height = 0;
    float yaw = 0;
    bool upright = false;
    float every = 0;
    float until = 0;
    TrackJson overrides;
    std::vector<std::string> heightFields;
};

}  // namespace zel
