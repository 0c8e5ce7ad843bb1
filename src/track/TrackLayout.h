#pragma once
// The centre line of a track: the pieces laid end to end and sampled densely enough that the
// road built over it is smooth (heading, height, grade, bank, width and the driving line all
// change continuously inside a strip of road; only a gap interrupts it).
//
// Distances `s` are measured along the centre line in plan (horizontal metres), gaps included.
// Positions are in the track's own space: the road starts at the origin heading +Z.
#include "platform/math/math.h"
#include "track/TrackPiece.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zel::track {

enum class Surface : uint8_t { Asphalt = 0, Grass = 1, Sand = 2 };
enum RailSide : uint8_t { NoRails = 0, LeftRail = 1, RightRail = 2, BothRails = 3 };
enum class PieceKind : uint8_t { Straight, Curve, Slope, Ramp, Gap, Landing };

// One cross-section of the road. The segment from sample i-1 to sample i takes its kind,
// surface, rails and flags from sample i.
struct TrackSample {
    float s = 0;
    Vector3 centre{0.f};   // the road surface at the centre line
    Vector3 forward{0, 0, 1};
    Vector3 right{1, 0, 0};  // across the surface, tilted by the bank
    Vector3 up{0, 1, 0};     // the surface normal
    float yaw = 0;           // heading in degrees, positive to the right of +Z
    float grade = 0;         // rise per metre
    float bank = 0;          // degrees, positive lowers the right edge
    float width = 12;
    float line = 0;          // the driving line, metres right of the centre
    float curvature = 0;     // 1 / radius in plan, positive turning right
    float maxSpeed = 0;
    int piece = 0;
    int strip = 0;           // samples of one strip are joined by road; a gap starts a new strip
    PieceKind kind = PieceKind::Straight;
    Surface surface = Surface::Asphalt;
    uint8_t rails = BothRails;
    bool kerbs = false;
    bool boost = false;
    bool hazard = false;

    Vector3 leftEdge() const { return centre - right * (width * 0.5f); }
    Vector3 rightEdge() const { return centre + right * (width * 0.5f); }
    Vector3 linePoint() const { return centre + right * line; }
    // Ramps and landings: drawn with chevrons, never a place for a checkpoint.
    bool isRamp() const { return kind == PieceKind::Ramp || kind == PieceKind::Landing; }
};

struct TrackGap {
    int piece = 0;
    float start = 0, length = 0;
    float drop = 0;          // how much lower the landing is (negative: higher)
    float takeoffAngle = 0;  // degrees, the grade of the lip
    float jumpSpeed = 0;     // m/s at the lip that lands the car on the far side with a margin
    bool bridged = false;    // a prop spans it: nothing to jump
};

struct TrackLayout {
    std::vector<TrackSample> samples;
    std::vector<float> pieceStart, pieceEnd;
    std::vector<TrackGap> gaps;
    std::vector<std::string> errors;  // pieces that could not be laid (skipped)
    float length = 0;

    int pieceIndex(const std::string& name) const;
    // Index of the last sample at or before `s` (0 .. samples.size() - 2 when there are two or more).
    int segmentAt(float s) const;
    // The cross-section at `s`, interpolated between samples (clamped to the track).
    TrackSample at(float s) const;
    // Whether the road exists at `s` (false over a gap or past the ends).
    bool hasRoad(float s) const;
    // A distance from a marker (`distance`, or `at` into the named piece); false for an unknown piece.
    bool resolve(const TrackMarker& m, float& s) const;

    // Names of the pieces, for resolving markers.
    std::vector<std::string> pieceNames;
};

struct LayoutSettings {
    float width = 12;
    uint8_t rails = BothRails;
};

// Parses a rails value: "both", "left", "right", "none" (false for anything else).
bool parseRails(const std::string& text, uint8_t& out);

TrackLayout layoutTrack(const std::vector<TrackPiece>& pieces, const LayoutSettings& settings);

// The speed (m/s) a car needs at the lip of a jump to land `margin` metres past a gap of
// `length` whose landing is `drop` metres lower, leaving at `angleDeg` above the horizontal;
// 0 when no speed will do (the far side is too high to reach on that angle).
float jumpSpeedFor(float length, float drop, float angleDeg, float margin);

}  // namespace zel::track
