/*
 * Walks the piece list with a cursor and turns it into cross-sections ordered by distance, plus
 * gaps, piece ranges and error texts. Each piece is computed from the cursor's state at its start,
 * and its last cross-section becomes the cursor's next state, so neighbours share one
 * cross-section and meet without a step. A gap raises the strip number, and two neighbouring
 * samples with different strips mean there is no road between them. The lookups by distance rely
 * on that order and on that strip rule.
 */
#include "track/TrackLayout.h"

#include <algorithm>
#include <cmath>

namespace zel::track {

namespace track_layout {

constexpr float kGravity = 9.81f;

// Goes from 0 to 1 with zero slope at both ends, so widths, line offsets and banking start and
// stop changing without a kink.
float smooth01(float x) {
    x = mathf::Clamp01(x);
    return x * x * (3.f - 2.f * x);
}

// Height of an eased climb of `rise` over `length`: the grade grows linearly over the first
// `blend` metres, holds, and falls back to zero over the last `blend` metres, so neither the
// height nor the grade jumps where the piece meets its neighbours.
float easedHeight(float t, float length, float rise, float& grade) {
    if (rise == 0.f || length <= 0.f) {
        grade = 0;
        return 0;
    }
    float b = std::min(length / 3.f, 20.f);
    // The two blends each climb g * b / 2 and the middle g * (length - 2b), which adds up to g *
    // (length - b) = rise. For a rise of 4 over 60 m, b is 20 and g is 0.1, giving heights of 1, 3
    // and 4 at 20, 40 and 60 m.
    float g = rise / (length - b);
    if (t < b) {
        grade = g * t / b;
        return g * t * t / (2.f * b);
    }
    if (t <= length - b) {
        grade = g;
        return g * (b * 0.5f + (t - b));
    }
    float r = length - t;
    grade = g * r / b;
    return g * (length - b) - g * r * r / (2.f * b);
}

// A ramp rises from level to its lip: height grows with the square of the distance.
float rampHeight(float t, float length, float rise, float& grade) {
    // The lip is the steepest point, at 2 * rise / length: 2 m over 20 m ends at a grade of 0.2,
    // about 11.3 degrees, which a following gap uses as its take-off angle. Length must be above
    // zero; layoutTrack checks that first.
    float u = t / length;
    grade = 2.f * rise * u / length;
    return rise * u * u;
}

// A landing falls away steepest where a jump comes down on it and levels out at its end, so a
// car meets it along its flight instead of slamming into it.
float landingHeight(float t, float length, float rise, float& grade) {
    // This is the ramp's curve run backwards. A rise of -2 over 20 m starts at a grade of -0.2 and
    // ends level, 2 m lower.
    float u = 1.f - t / length;
    grade = 2.f * rise * u / length;
    return rise * (1.f - u * u);
}

struct Cursor {
    Vector3 pos{0.f};
    float yaw = 0;  // degrees
    float width = 12;
    float line = 0;
    float s = 0;
    int strip = 0;
};

// Derives the three axes from yaw, grade and bank, which must be set beforehand. Yaw 0 faces +z
// and 90 faces +x. The right axis is level before banking, so a climb alone never rolls the road;
// a positive bank then lowers the right side.
void frameOf(TrackSample& out) {
    float yr = out.yaw * mathf::Deg2Rad;
    float pitch = std::atan(out.grade);
    Vector3 fwd(std::sin(yr) * std::cos(pitch), std::sin(pitch), std::cos(yr) * std::cos(pitch));
    Vector3 flatRight(std::cos(yr), 0.f, -std::sin(yr));
    Vector3 up0 = glm::normalize(glm::cross(fwd, flatRight));
    float b = out.bank * mathf::Deg2Rad;
    out.forward = glm::normalize(fwd);
    out.right = glm::normalize(flatRight * std::cos(b) - up0 * std::sin(b));
    out.up = glm::normalize(up0 * std::cos(b) + flatRight * std::sin(b));
}

// An unknown type also returns Straight, so the caller has to test `known` before using the
// result.
PieceKind kindOf(const std::string& type, bool& known) {
    known = true;
    if (type == "straight" || type == "narrow" || type == "surface") return PieceKind::Straight;
    if (type == "curve") return PieceKind::Curve;
    if (type == "slope") return PieceKind::Slope;
    if (type == "ramp") return PieceKind::Ramp;
    if (type == "landing") return PieceKind::Landing;
    if (type == "gap") return PieceKind::Gap;
    known = false;
    return PieceKind::Straight;
}

}  // namespace track_layout

using namespace track_layout;

// Leaves `out` untouched when the text is not recognised.
bool parseRails(const std::string& text, uint8_t& out) {
    if (text == "both") out = BothRails;
    else if (text == "left") out = LeftRail;
    else if (text == "right") out = RightRail;
    else if (text == "none") out = NoRails;
    else return false;
    return true;
}

// Solves the drag-free flight path for the speed that carries a car length + margin metres across
// while it falls `drop`. A 20 m level gap with a 5 m margin and an 11.3 degree lip needs about 25
// m/s. Zero means the take-off direction does not pass above the target, so no speed would reach
// it.
float jumpSpeedFor(float length, float drop, float angleDeg, float margin) {
    float x = length + margin;
    float th = angleDeg * mathf::Deg2Rad;
    float c = std::cos(th);
    float denom = 2.f * c * c * (x * std::tan(th) + drop);
    if (denom <= 1e-4f) return 0;
    return std::sqrt(kGravity * x * x / denom);
}

// When names repeat, the first piece wins. Skipped pieces keep their place in the list, so an
// index here is also an index into the input pieces.
int TrackLayout::pieceIndex(const std::string& name) const {
    if (name.empty()) return -1;
    for (size_t i = 0; i < pieceNames.size(); ++i) {
        if (pieceNames[i] == name) return static_cast<int>(i);
    }
    return -1;
}

// Does not clamp the result, so a marker can resolve to a distance off the track; `s` is left
// alone when the piece is not found.
bool TrackLayout::resolve(const TrackMarker& m, float& s) const {
    if (m.piece.empty()) {
        s = m.distance;
        return true;
    }
    int i = pieceIndex(m.piece);
    if (i < 0) return false;
    s = pieceStart[static_cast<size_t>(i)] + m.at;
    return true;
}

// Returns the index of the cross-section at or before s, clamped so that index + 1 also exists.
// That holds only with two or more samples, so callers check the count first.
int TrackLayout::segmentAt(float s) const {
    if (samples.size() < 2) return 0;
    auto it = std::upper_bound(samples.begin(), samples.end(), s,
                               [](float v, const TrackSample& a) { return v < a.s; });
    int i = static_cast<int>(it - samples.begin()) - 1;
    return std::clamp(i, 0, static_cast<int>(samples.size()) - 2);
}

TrackSample TrackLayout::at(float s) const {
    if (samples.empty()) return {};
    if (samples.size() == 1) return samples.front();
    int i = segmentAt(s);
    const TrackSample& a = samples[static_cast<size_t>(i)];
    const TrackSample& b = samples[static_cast<size_t>(i + 1)];
    float span = b.s - a.s;
    float u = span > 1e-6f ? mathf::Clamp01((s - a.s) / span) : 0.f;
    // Fields that cannot be blended come from the cross-section ahead, since a sample carries the
    // data of the piece that laid the stretch leading up to it.
    TrackSample out = b;
    out.s = a.s + span * u;
    out.centre = a.centre + (b.centre - a.centre) * u;
    out.forward = vec::Normalized(a.forward + (b.forward - a.forward) * u);
    out.right = vec::Normalized(a.right + (b.right - a.right) * u);
    out.up = vec::Normalized(a.up + (b.up - a.up) * u);
    // Yaw is blended through the shortest difference, so the result never swings the long way
    // round.
    out.yaw = a.yaw + mathf::DeltaAngle(a.yaw, b.yaw) * u;
    out.grade = mathf::LerpUnclamped(a.grade, b.grade, u);
    out.bank = mathf::LerpUnclamped(a.bank, b.bank, u);
    out.width = mathf::LerpUnclamped(a.width, b.width, u);
    out.line = mathf::LerpUnclamped(a.line, b.line, u);
    out.curvature = mathf::LerpUnclamped(a.curvature, b.curvature, u);
    // Exactly on a cross-section, piece and strip are its own, so the edge before a gap still
    // belongs to the near strip.
    if (u <= 0.f) {
        out.piece = a.piece;
        out.strip = a.strip;
    }
    return out;
}

// At the take-off edge itself the segment ahead is chosen, so the answer is already false there. A
// bridged gap counts as no road too.
bool TrackLayout::hasRoad(float s) const {
    if (samples.size() < 2 || s < samples.front().s || s > samples.back().s) return false;
    int i = segmentAt(s);
    return samples[static_cast<size_t>(i)].strip == samples[static_cast<size_t>(i + 1)].strip;
}

// An invalid piece is reported and skipped without moving the cursor, so the next one joins where
// the last good piece ended. A gap that cannot be jumped is reported as well, but still laid.
TrackLayout layoutTrack(const std::vector<TrackPiece>& pieces, const LayoutSettings& settings) {
    TrackLayout L;
    Cursor c;
    c.width = settings.width;
    bool needStart = true;  // the next piece emits its own first cross-section
    float lastGrade = 0;

    // Computes one cross-section `t` metres into a piece from the piece's start state, not from
    // the previous sample, so step size does not affect the shape and rounding does not build up
    // along it.
    auto emit = [&](const TrackPiece& p, int index, PieceKind kind, Surface surface, uint8_t rails, float t,
                    float len, float y0, float yaw0, const Vector3& p0, float width0, float line0) {
        TrackSample smp;
        smp.piece = index;
        smp.kind = kind;
        smp.surface = surface;
        smp.rails = rails;
        smp.boost = p.boost;
        smp.hazard = p.hazard;
        smp.maxSpeed = p.maxSpeed;
        // A negative value means automatic: kerbs on curves only.
        smp.kerbs = p.kerbs < 0 ? kind == PieceKind::Curve : p.kerbs != 0;
        smp.strip = c.strip;
        smp.s = c.s + t;
        float grade = 0, dy = 0;
        if (kind == PieceKind::Ramp) dy = rampHeight(t, len, p.rise, grade);
        else if (kind == PieceKind::Landing) dy = landingHeight(t, len, p.rise, grade);
        else if (kind == PieceKind::Slope || kind == PieceKind::Curve) dy = easedHeight(t, len, p.rise, grade);
        smp.grade = grade;
        float targetWidth = p.width > 0 ? p.width : settings.width;
        // Width settles within the first 10 m, or half of a shorter piece. Going from 12 to 8 m
        // over a 30 m piece, the road is 10 m wide at 5 m and 8 m wide from 10 m on.
        float bw = std::min(10.f, len * 0.5f);
        smp.width = width0 + (targetWidth - width0) * (bw > 0 ? smooth01(t / bw) : 1.f);
        float bl = std::min(15.f, len * 0.5f);
        smp.line = line0 + (p.line - line0) * (bl > 0 ? smooth01(t / bl) : 1.f);
        Vector3 plan;
        if (kind == PieceKind::Curve) {
            // The sign mirrors the arc for left turns while keeping it running forwards. From yaw
            // 0, a 90 degree turn of radius 50 ends 50 m ahead and 50 m to the right; -90 ends 50
            // m to the left.
            float sgn = p.angle >= 0 ? 1.f : -1.f;
            float phi = p.angle * (t / len);
            float y0r = yaw0 * mathf::Deg2Rad, yr = (yaw0 + phi) * mathf::Deg2Rad;
            plan = Vector3(sgn * p.radius * (std::cos(y0r) - std::cos(yr)), 0.f,
                           sgn * p.radius * (std::sin(yr) - std::sin(y0r)));
            smp.yaw = yaw0 + phi;
            smp.curvature = sgn / p.radius;
            float bb = std::min(len / 3.f, 20.f);
            // Banking is zero at both ends, so a curve joins level neighbours. Its sign follows
            // the turn, not the piece's own sign, so the road leans to the inside.
            float ease = std::min(smooth01(t / bb), smooth01((len - t) / bb));
            smp.bank = sgn * std::fabs(p.bank) * ease;
        } else {
            float yr = yaw0 * mathf::Deg2Rad;
            plan = Vector3(std::sin(yr), 0.f, std::cos(yr)) * t;
            smp.yaw = yaw0;
        }
        // `t` moves the centre horizontally and height is added separately, so distances along the
        // track are measured in plan, not up the slope.
        smp.centre = Vector3(p0.x + plan.x, y0 + dy, p0.z + plan.z);
        frameOf(smp);
        L.samples.push_back(smp);
    };

    L.pieceStart.reserve(pieces.size());
    L.pieceEnd.reserve(pieces.size());
    for (size_t i = 0; i < pieces.size(); ++i) {
        const TrackPiece& p = pieces[i];
        const int index = static_cast<int>(i);
        L.pieceNames.push_back(p.name);
        L.pieceStart.push_back(c.s);
        // Gives the skipped piece zero length. Every rejection has to go through here, or pieceEnd
        // falls out of step with pieceStart and pieceNames.
        auto fail = [&](const std::string& why) {
            L.errors.push_back("piece " + std::to_string(i) + (p.name.empty() ? "" : " '" + p.name + "'") + " (" +
                               p.type + "): " + why + "; skipped");
            L.pieceEnd.push_back(c.s);
        };
        bool known = false;
        PieceKind kind = kindOf(p.type, known);
        if (!known) {
            fail("unknown type (straight, curve, slope, ramp, gap, landing, narrow, surface)");
            continue;
        }
        float len = p.length;
        if (kind == PieceKind::Curve) {
            // Written as a negated comparison so that a NaN radius is rejected too.
            if (!(p.radius > 0) || p.angle == 0.f || !std::isfinite(p.angle)) {
                fail("a curve needs a radius above 0 and an angle");
                continue;
            }
            // Keeps the inner edge at least 1 m short of the turn's centre, at the wider of the
            // incoming and new widths; a 12 m road needs a radius of 7 m or more.
            if (p.radius < std::max(c.width, p.width > 0 ? p.width : settings.width) * 0.5f + 1.f) {
                fail("radius " + std::to_string(p.radius) + " is tighter than the road is wide");
                continue;
            }
            // A curve's length comes from its arc and replaces any length given: 90 degrees at
            // radius 50 is about 78.5 m.
            len = p.radius * std::fabs(p.angle) * mathf::Deg2Rad;
        }
        if (!(len > 0) || !std::isfinite(len)) {
            fail("needs a length above 0");
            continue;
        }
        if (p.type == "narrow" && !(p.width > 0)) {
            fail("a narrow section needs a width");
            continue;
        }
        if (p.width < 0 || (p.width > 0 && p.width < 2.f)) {
            fail("width must be at least 2 m");
            continue;
        }
        Surface surface = Surface::Asphalt;
        if (p.surface == "grass") surface = Surface::Grass;
        else if (p.surface == "sand") surface = Surface::Sand;
        else if (!p.surface.empty() && p.surface != "asphalt") {
            fail("unknown surface '" + p.surface + "' (asphalt, grass, sand)");
            continue;
        }
        if (p.type == "surface" && surface == Surface::Asphalt) {
            fail("a surface patch needs \"grass\" or \"sand\"");
            continue;
        }
        uint8_t rails = settings.rails;
        if (!p.rails.empty() && !parseRails(p.rails, rails)) {
            fail("unknown rails '" + p.rails + "' (both, left, right, none)");
            continue;
        }

        const Vector3 p0 = c.pos;
        const float y0 = c.pos.y, yaw0 = c.yaw, width0 = c.width, line0 = c.line;

        if (kind == PieceKind::Gap) {
            TrackGap gap;
            gap.piece = index;
            gap.start = c.s;
            gap.length = len;
            gap.drop = -p.rise;
            // Slopes, curves and landings end level, so only a ramp just before the gap gives an
            // angle above zero. From a level lip the far side must be lower.
            gap.takeoffAngle = std::atan(lastGrade) * mathf::Rad2Deg;
            gap.jumpSpeed = p.bridged ? 0.f : jumpSpeedFor(len, gap.drop, gap.takeoffAngle, std::max(3.f, 0.25f * len));
            gap.bridged = p.bridged;
            if (gap.jumpSpeed <= 0 && !p.bridged)
                L.errors.push_back("piece " + std::to_string(i) + " (gap): the far side cannot be reached from a lip of " +
                                   std::to_string(gap.takeoffAngle) + " degrees");
            L.gaps.push_back(gap);
            if (needStart) {
                // A track that starts with a gap still needs the edge it is jumped from.
                emit(p, index, PieceKind::Straight, surface, rails, 0, len, y0, yaw0, p0, width0, line0);
            }
            // Raised before the far edge is emitted, so that edge opens a new strip while the near
            // edge keeps the old one.
            ++c.strip;
            // The far edge keeps the near edge's width and line, whatever the gap piece asks for;
            // its rise goes in through the base height instead.
            TrackPiece flat = p;
            flat.rise = 0;
            flat.line = line0;
            flat.width = width0;
            emit(flat, index, PieceKind::Gap, surface, rails, len, len, y0 + p.rise, yaw0, p0, width0, line0);
            TrackSample& last = L.samples.back();
            last.line = line0;
            last.width = width0;
            c.pos = last.centre;
            c.s += len;
            lastGrade = 0;
            // The far edge just emitted serves as the next piece's first cross-section.
            needStart = false;
            L.pieceEnd.push_back(c.s);
            continue;
        }

        float ds = 4.f;
        bool transitions = (p.width > 0 ? p.width : settings.width) != width0 || p.line != line0 || p.rise != 0.f;
        if (transitions) ds = 2.f;
        if (kind == PieceKind::Ramp || kind == PieceKind::Landing) ds = 1.f;
        // One step per 2 degrees of turn, held between 0.5 and 2 m: radius 30 gives about 1.05 m.
        if (kind == PieceKind::Curve) ds = std::clamp(p.radius * 2.f * mathf::Deg2Rad, 0.5f, 2.f);
        // Where a curve banks in and out, the edges rise and fall: finer cross-sections there keep
        // the creases between the flat facets of the surface small.
        std::vector<std::pair<float, float>> zones;  // (end of zone, step)
        if (kind == PieceKind::Curve && p.bank != 0.f) {
            float bb = std::min(len / 3.f, 20.f), fine = std::min(ds, 0.75f);
            // Each blend is at most a third of the length, the same as in the banking above, so
            // the zones stay in order and the last ends exactly at the piece's end.
            zones = {{bb, fine}, {len - bb, ds}, {len, fine}};
        } else {
            zones = {{len, ds}};
        }
        if (needStart) emit(p, index, kind, surface, rails, 0, len, y0, yaw0, p0, width0, line0);
        float from = 0;
        for (auto [to, step] : zones) {
            // Rounds up so that no step exceeds the one asked for: 10 m at 4 m becomes three steps
            // of 3.33 m. Counting starts at 1 because the zone's start was already emitted.
            int n = std::max(1, static_cast<int>(std::ceil((to - from) / step)));
            for (int j = 1; j <= n; ++j) {
                float t = from + (to - from) * static_cast<float>(j) / static_cast<float>(n);
                emit(p, index, kind, surface, rails, t, len, y0, yaw0, p0, width0, line0);
            }
            from = to;
        }
        needStart = false;
        // Width and line have reached their targets by now, since their blends take at most half
        // the piece. Bank is not carried over because it has eased back to zero.
        const TrackSample& end = L.samples.back();
        c.pos = end.centre;
        c.yaw = end.yaw;
        c.width = end.width;
        c.line = end.line;
        c.s += len;
        lastGrade = end.grade;
        L.pieceEnd.push_back(c.s);
    }
    L.length = c.s;
    return L;
}

}  // namespace zel::track
