#pragma once
// The ranges of every number in a level's track description and the bounds of a whole level
// (docs/tracks.md lists them). They keep what one level can make bounded: its cross-sections,
// meshes, fall volumes, markers and props, so that no value in a file can hang the game or take
// its memory. Shipped levels sit well inside them.
#include "track/TrackPiece.h"

#include <cstddef>

namespace zel::track {

// A road a car can drive: every piece's width (the track's or its own) lies in this range.
inline constexpr float kMinRoadWidth = 4.f;
inline constexpr float kMaxRoadWidth = 40.f;
// One piece, and the whole road (gaps included), in metres along it.
inline constexpr float kMaxPieceLength = 5000.f;
inline constexpr float kMaxTrackLength = 20000.f;
inline constexpr std::size_t kMaxPieces = 500;
// Entries of the checkpoint, reposition and prop lists.
inline constexpr std::size_t kMaxMarkers = 1000;
inline constexpr std::size_t kMaxPropEntries = 1000;
// Copies placed along the road (repeats and boost strips included) and the objects they make.
inline constexpr std::size_t kMaxPropCopies = 40000;
inline constexpr std::size_t kMaxPropObjects = 100000;
// Triangles of the drawn road and of the surfaces the car drives on, together.
inline constexpr std::size_t kMaxTriangles = 1000000;
// The shortest repeat of a prop, and of checkpoints and reposition points placed by spacing.
inline constexpr float kMinPropEvery = 0.5f;
inline constexpr float kMinMarkerSpacing = 10.f;

// The length a piece lays along the road (a curve's arc), 0 when it has none.
float pieceLength(const TrackPiece& p);

// The rules between the fields of one piece or prop; each throws FieldError ("field: why").
void checkPiece(const TrackPiece& p);
void checkProp(const TrackProp& p);

}  // namespace zel::track
