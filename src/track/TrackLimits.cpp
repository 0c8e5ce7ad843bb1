// The checks that hold a track description to its documented ranges and a whole level to its
// bounds: the rules between fields of a piece or prop, and the level's own (TrackBuilder::
// checkedLayout), run when a scene file sets them and again before the builder lays the road.
#include "track/TrackLimits.h"

#include "platform/log/log.h"
#include "platform/math/math.h"
#include "platform/reflect/field_traits.h"
#include "platform/scene/scene_error.h"
#include "platform/scene/templates.h"
#include "track/TrackBuilder.h"

#include <fmt/format.h>

#include <cmath>

namespace zel {

namespace track_limits {

[[noreturn]] void refuse(const std::string& field, const std::string& why) { throw FieldError(field + ": " + why); }

std::string metres(double v) { return fmt::format("{:g} m", v); }

}  // namespace track_limits

using namespace track_limits;

// A curve's length comes from its radius and the size of its angle, whichever way it turns: radius
// 50 and angle -90 give about 78.5 m.
float track::pieceLength(const TrackPiece& p) {
    if (p.type == "curve") return p.radius * std::fabs(p.angle) * mathf::Deg2Rad;
    return p.length;
}

// A width of zero or less passes, since it means the track's own width. The climb limit works both
// ways: a 10 m piece may rise or fall 10 m but not 11.
void track::checkPiece(const TrackPiece& p) {
    if (p.width > 0 && p.width < kMinRoadWidth)
        refuse("width", metres(p.width) + " is narrower than the " + metres(kMinRoadWidth) +
                            " a car needs (0: the track's width)");
    const float length = pieceLength(p);
    if (length > kMaxPieceLength)
        refuse(p.type == "curve" ? "angle" : "length",
               "the piece is " + metres(length) + " long, more than the " + metres(kMaxPieceLength) + " a piece may be");
    // A climb steeper than one in one is a wall, not a road (a gap's far side may be anywhere in range).
    if (p.type != "gap" && length > 0 && std::fabs(p.rise) > length)
        refuse("rise", metres(p.rise) + " over " + metres(length) + " is steeper than one in one");
}

void track::checkProp(const TrackProp& p) {
    if (p.every > 0 && p.every < track::kMinPropEvery)
        refuse("every", metres(p.every) + " is less than the " + metres(track::kMinPropEvery) + " between two copies (0: one copy)");
}

// Works in two passes: boost strips and listed props are first gathered as plain props, then one
// loop resolves them to distances and counts. Props that start at an unknown piece or off the road
// are dropped, with a log line if `warn` is set.
std::vector<TrackBuilder::PropRun> TrackBuilder::propRuns(const track::TrackLayout& L, bool warn) const {
    std::vector<PropRun> out;
    const float finish = std::max(0.f, L.length - std::max(0.f, finishRunOut));
    // Boost pieces are painted with scrolling arrows, one strip every so often along them.
    if (!boostTemplate.empty() && boostSpacing > 0) {
        for (size_t i = 0; i < pieces.size() && i < L.pieceStart.size(); ++i) {
            if (!pieces[i].boost) continue;
            const float start = L.pieceStart[i], end = L.pieceEnd[i];
            // Strips keep a third of the spacing clear at both ends, so a shorter piece has no
            // room for one. With spacing 24 the minimum is 16 m; a 60 m piece starting at 100 runs
            // from 108 to 152 and gets strips at 108 and 132.
            if (end - start < 2 * boostSpacing / 3) continue;
            PropRun run;
            run.prop.template_ = boostTemplate;
            run.prop.distance = start + boostSpacing / 3;
            run.prop.every = boostSpacing;
            run.prop.until = end - boostSpacing / 3;
            out.push_back(std::move(run));
        }
    }
    for (const TrackProp& p : props) {
        PropRun run;
        run.prop = p;
        out.push_back(std::move(run));
    }
    std::vector<PropRun> placed;
    for (PropRun& run : out) {
        const TrackProp& p = run.prop;
        float s0 = 0;
        if (!L.resolve({p.distance, p.piece, p.at}, s0)) {
            if (warn) log::warn("track '{}': prop {} at unknown piece '{}'", gameObject().name(), p.template_, p.piece);
            continue;
        }
        if (s0 < 0 || s0 > L.length) {
            if (warn)
                log::warn("track '{}': prop {} at {} m is off the road (0 .. {} m)", gameObject().name(), p.template_, s0,
                          L.length);
            continue;
        }
        float s1 = s0;
        if (p.every > 0) {
            if (p.until > 0) {
                // `until` fills both the distance and the `at` slot, so it is measured from the
                // same origin as the start: the track's, or the named piece's. If it cannot be
                // resolved, the series shrinks to one copy.
                if (!L.resolve({p.until, p.piece, p.until}, s1)) s1 = s0;
            } else {
                // With no end given, a series on a named piece stops at that piece's end, and one
                // on the whole track stops at the finish.
                int i = L.pieceIndex(p.piece);
                s1 = i >= 0 ? L.pieceEnd[static_cast<size_t>(i)] : finish;
            }
        }
        // A series ends where the road does.
        s1 = std::min(s1, L.length);
        run.first = s0;
        // Holding the step to the minimum here as well bounds the count even for a prop that has
        // not been through checkProp.
        run.step = p.every > 0 ? std::max(p.every, track::kMinPropEvery) : 0.f;
        // The extra millimetre keeps a last copy that falls exactly on the end despite rounding:
        // from 10 to 50 every 10 m, 40.001 / 10 floors to 4, plus one makes 5. An end before the
        // start gives a count of 0.
        const double span = static_cast<double>(s1) + 1e-3 - static_cast<double>(s0);
        run.count = span < 0 ? 0 : run.step > 0 ? static_cast<size_t>(std::floor(span / run.step)) + 1 : 1;
        placed.push_back(std::move(run));
    }
    return placed;
}

// Checks run from cheap to costly, and the first broken rule throws. List sizes, total length and
// line offsets are tested on the description alone; the road is then laid out, and the start,
// marker spacings and prop copies are tested against it.
track::TrackLayout TrackBuilder::checkedLayout() const {
    using namespace track;
    auto count = [](const char* field, size_t n, size_t most, const char* what) {
        if (n > most)
            refuse(field, std::to_string(n) + " " + what + ", more than the " + std::to_string(most) + " a track may have");
    };
    count("pieces", pieces.size(), kMaxPieces, "pieces");
    count("checkpoints", checkpoints.size(), kMaxMarkers, "checkpoints");
    count("repositions", repositions.size(), kMaxMarkers, "reposition points");
    count("props", props.size(), kMaxPropEntries, "props");
    // The whole length first: laying out a road far past the bound would itself take the memory.
    double total = 0;
    for (const TrackPiece& p : pieces) {
        const float len = pieceLength(p);
        if (len > 0 && std::isfinite(len)) total += len;
    }
    if (total > kMaxTrackLength)
        refuse("pieces", "the road is " + metres(total) + " long, more than the " + metres(kMaxTrackLength) +
                             " a track may be");
    for (size_t i = 0; i < pieces.size(); ++i) {
        const float w = pieces[i].width > 0 ? pieces[i].width : width;
        if (std::fabs(pieces[i].line) > w * 0.5f)
            refuse("pieces: [" + std::to_string(i) + "]: line",
                   metres(pieces[i].line) + " from the centre is off a road " + metres(w) + " wide");
    }

    uint8_t defaultRails = BothRails;
    parseRails(rails, defaultRails);
    TrackLayout L = layoutTrack(pieces, {width, defaultRails});
    bool road = false;
    // Needs two neighbouring samples on one strip with distance between them, so a track made of
    // gaps alone is refused.
    for (size_t i = 1; i < L.samples.size() && !road; ++i)
        road = L.samples[i].strip == L.samples[i - 1].strip && L.samples[i].s > L.samples[i - 1].s;
    if (!road)
        refuse("pieces", L.errors.empty() ? "no road to drive on" : "no road to drive on (every piece was skipped: " + L.errors.front() + ")");
    const float finish = std::max(0.f, L.length - std::max(0.f, finishRunOut));
    // The finish is computed as in propRuns. On a 30 m road with a 25 m run-out it lies at 5 m, so
    // a start at 8 m is refused.
    if (!L.hasRoad(startDistance) || startDistance >= finish)
        refuse("startDistance", metres(startDistance) + " is not on the road before the finish (at " + metres(finish) + ")");
    const std::pair<const char*, float> spacings[] = {{"checkpointSpacing", checkpointSpacing},
                                                      {"repositionSpacing", repositionSpacing}};
    for (const auto& [field, spacing] : spacings) {
        if (spacing > 0 && spacing < kMinMarkerSpacing)
            refuse(field, metres(spacing) + " is closer than the " + metres(kMinMarkerSpacing) + " allowed (0: none)");
    }

    size_t copies = 0, objects = 0;
    TemplateLibrary& library = gameObject().world().service<TemplateLibrary>();
    // Warnings are off because this pass is just for counting. Copies are checked before they are
    // multiplied by the template's object count, which keeps that product's first factor within
    // its limit.
    for (const PropRun& run : propRuns(L, false)) {
        copies += run.count;
        if (copies > kMaxPropCopies)
            refuse("props", "more than the " + std::to_string(kMaxPropCopies) + " copies a track may place along its road");
        TemplateSize size;
        try {
            library.require(run.prop.template_, &size);
        } catch (const SceneError&) {
            continue;  // the builder names it when it comes to place it
        }
        objects += run.count * size.objects;
        if (objects > kMaxPropObjects)
            refuse("props", "the copies would make more than the " + std::to_string(kMaxPropObjects) + " objects a track may make");
    }
    return L;
}

}  // namespace zel
