/*
 * Turns a laid-out track into world-space points for a computer driver and answers queries on
 * them. makeDrivingLine converts the cross-sections in order and keeps their distances, which are
 * measured along the centre line even where the driving line leaves it. Both at and project
 * binary-search those distances, so the points must stay in ascending order of s.
 */
#include "track/TrackDrivingLine.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zel::track {

LinePoint DrivingLine::at(float s) const {
    if (points.empty()) return {};
    if (s <= points.front().s) return points.front();
    if (s >= points.back().s) return points.back();
    auto it = std::upper_bound(points.begin(), points.end(), s, [](float v, const LinePoint& p) { return v < p.s; });
    const LinePoint& b = *it;
    const LinePoint& a = *(it - 1);
    float span = b.s - a.s;
    float u = span > 1e-6f ? (s - a.s) / span : 0.f;
    // Starting from b keeps the cap, flags and surface of the point that ends the segment: they
    // describe the whole segment and are not blended.
    LinePoint out = b;
    out.s = s;
    out.position = a.position + (b.position - a.position) * u;
    out.forward = vec::Normalized(a.forward + (b.forward - a.forward) * u);
    out.right = vec::Normalized(a.right + (b.right - a.right) * u);
    out.width = mathf::LerpUnclamped(a.width, b.width, u);
    out.curvature = mathf::LerpUnclamped(a.curvature, b.curvature, u);
    return out;
}

float DrivingLine::project(const Vector3& p, float from, float to, float* distance) const {
    if (points.size() < 2) {
        if (distance) *distance = points.empty() ? 0.f : vec::Distance(p, points.front().position);
        return 0;
    }
    // Steps back one point so the segment containing `from` is searched too. If `from` lies past
    // the last point, no segment is tried and the last distance is returned.
    auto first = std::upper_bound(points.begin(), points.end(), from, [](float v, const LinePoint& q) { return v < q.s; });
    size_t i0 = first == points.begin() ? 0 : static_cast<size_t>(first - points.begin()) - 1;
    float best = std::numeric_limits<float>::max(), bestS = points[i0].s;
    for (size_t i = i0; i + 1 < points.size() && points[i].s <= to; ++i) {
        const Vector3 a = points[i].position, b = points[i + 1].position;
        Vector3 ab = b - a;
        float len2 = glm::dot(ab, ab);
        float u = len2 > 1e-9f ? mathf::Clamp01(glm::dot(p - a, ab) / len2) : 0.f;
        float d = vec::Distance(p, a + ab * u);
        if (d < best) {
            best = d;
            bestS = points[i].s + (points[i + 1].s - points[i].s) * u;
        }
    }
    if (distance) *distance = best;
    return bestS;
}

DrivingLine makeDrivingLine(const TrackLayout& layout, const glm::mat4& toWorld, float speedCapUnit, float finish) {
    DrivingLine line;
    line.finish = finish;
    const glm::mat3 rot(toWorld);
    line.points.reserve(layout.samples.size());
    for (size_t i = 0; i < layout.samples.size(); ++i) {
        const TrackSample& s = layout.samples[i];
        LinePoint p;
        p.s = s.s;
        p.position = Vector3(toWorld * glm::vec4(s.linePoint(), 1.f));
        p.forward = vec::Normalized(rot * s.forward);
        p.right = vec::Normalized(rot * s.right);
        p.width = s.width;
        // Driving off the centre line turns on a tighter (or wider) circle.
        float k = s.curvature;
        float denom = 1.f - k * s.line;
        p.curvature = std::fabs(denom) > 0.05f ? k / denom : k * 20.f;
        p.maxSpeed = s.maxSpeed > 0 ? s.maxSpeed / speedCapUnit : 0.f;
        p.road = i == 0 || layout.samples[i - 1].strip == s.strip;
        p.boost = s.boost;
        p.ramp = s.isRamp();
        p.surface = s.surface;
        line.points.push_back(p);
    }
    for (const TrackGap& g : layout.gaps)
        if (!g.bridged) line.jumps.push_back({g.start, g.length, g.jumpSpeed});
    return line;
}

}  // namespace zel::track
