#pragma once
// The geometry built over a track's centre line: the drawn road (surfaces, kerbs, deck, rails,
// pillars) as plain vertex lists, and the solid surfaces the car drives on. Every cross-section
// is computed once from its sample, so two segments that meet share their corners exactly:
// no step anywhere inside a strip, nor where one surface gives way to another.
#include "platform/math/math.h"
#include "track/TrackLayout.h"

#include <cstdint>
#include <vector>

namespace zel::track {

struct MeshData {
    std::vector<Vector3> vertices, normals;
    std::vector<Vector2> uv;
    std::vector<uint32_t> triangles;

    // A quad a-b-c-d (in order around it) facing `facing`; the corners are wound to suit.
    void quad(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d, const Vector3& na,
              const Vector3& nb, const Vector3& nc, const Vector3& nd, Vector2 ua, Vector2 ub, Vector2 uc,
              Vector2 ud, const Vector3& facing);
    void quad(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d, const Vector3& n,
              Vector2 ua = {0, 0}, Vector2 ub = {0, 1}, Vector2 uc = {1, 1}, Vector2 ud = {1, 0});
    size_t triangleCount() const { return triangles.size() / 3; }
};

// A solid triangle mesh with shared corners.
struct SolidMesh {
    std::vector<Vector3> vertices;
    std::vector<int> triangles;
    size_t triangleCount() const { return triangles.size() / 3; }
};

struct MeshSettings {
    float deckThickness = 0.8f;
    float railHeight = 0.8f;
    float railWidth = 0.3f;
    float kerbWidth = 0.9f;
    float pillarSpacing = 28.f;
    float groundHeight = -90.f;
    float asphaltRepeat = 8.f;  // metres of road per copy of the asphalt texture (its dashes)
};

enum RoadMesh { RoadAsphalt = 0, RoadGrass = 1, RoadSand = 2, RoadRamp = 3, RoadMeshCount = 4 };
enum SolidKind { SolidAsphalt = 0, SolidGrass = 1, SolidSand = 2, SolidCount = 3 };

struct TrackMeshes {
    MeshData road[RoadMeshCount];
    MeshData kerbs, deck, rails, pillars;
    SolidMesh solid[SolidCount];
    int pillarCount = 0;
};

TrackMeshes buildTrackMeshes(const TrackLayout& layout, const MeshSettings& settings);

// Far ground below the track: "sea" (a flat plane) or "hills" (gentle rolling ground kept below
// `ceiling`), spreading `margin` metres past the box min..max in plan.
MeshData buildGround(const std::string& kind, const Vector3& min, const Vector3& max, float height, float ceiling,
                     float margin);

}  // namespace zel::track
