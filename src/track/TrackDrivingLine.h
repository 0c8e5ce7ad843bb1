#pragma once
// The line a computer driver follows, in world space: one point per cross-section of the track
// with what the road asks there (how sharply it turns, caps on speed, jumps ahead).
#include "platform/math/math.h"
#include "track/TrackLayout.h"

#include <vector>

namespace zel::track {

struct LinePoint {
    float s = 0;
    Vector3 position{0.f};
    Vector3 forward{0, 0, 1};
    Vector3 right{1, 0, 0};
    float width = 12;
    float curvature = 0;  // of the line itself, 1/m, positive turning right
    float maxSpeed = 0;   // cap in m/s (0: none)
    bool road = true;     // false over a gap (the segment ending here is flown)
    bool boost = false;
    bool ramp = false;
    Surface surface = Surface::Asphalt;  // the road's surface there (grass and sand hold less)
};

struct LineJump {
    float lip = 0;          // distance of the take-off edge
    float length = 0;
    float speed = 0;        // m/s needed at the lip
};

struct DrivingLine {
    std::vector<LinePoint> points;
    std::vector<LineJump> jumps;
    float finish = 0;  // distance of the finish

    bool empty() const { return points.size() < 2; }
    float length() const { return points.empty() ? 0.f : points.back().s; }
    // The point at distance s, interpolated.
    LinePoint at(float s) const;
    // Distance along the line of the point nearest to `p`, looking only at segments whose start
    // lies within [from, to] (pass a wide window after a teleport). `distance` gets the gap.
    float project(const Vector3& p, float from, float to, float* distance = nullptr) const;
};

// Builds the line from a layout placed in the world by `toWorld`; `speedCapUnit` converts the
// pieces' caps (the car's speed unit) to m/s.
DrivingLine makeDrivingLine(const TrackLayout& layout, const glm::mat4& toWorld, float speedCapUnit, float finish);

}  // namespace zel::track
