// buildTrackMeshes: the road's cross-section at every sample of the layout (corners shared with
// the next segment), the drawn strips (asphalt, grass, sand, ramps, kerbs, deck, rails, pillars)
// and the solid surfaces the car drives on, split into facets where the road twists; then the
// far ground (a sea plane, or value-noise hills). TrackBuilder.cpp turns them into meshes and
// colliders.
#include "track/TrackMesh.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace zel::track {

namespace track_mesh {

// Corners of a cross-section that solid meshes share between neighbouring segments.
enum Corner {
    TopL, TopR, BottomL, BottomR,
    RailInTopL, RailOutTopL, RailOutBottomL,
    RailInTopR, RailOutTopR, RailOutBottomR,
    Across1,  // the inner corners across the surface, Across1 .. Across1 + kCells - 2
    CornerCount = Across1 + 7
};
constexpr int kCells = 8;  // facets across the solid surface
static_assert(CornerCount - Across1 == kCells - 1);

struct Section {
    Vector3 p[CornerCount];
};

Section sectionOf(const TrackSample& s, const MeshSettings& m) {
    Section out;
    Vector3 L = s.leftEdge(), R = s.rightEdge();
    Vector3 down = -s.up * m.deckThickness, h = s.up * m.railHeight, w = s.right * m.railWidth;
    out.p[TopL] = L;
    out.p[TopR] = R;
    out.p[BottomL] = L + down;
    out.p[BottomR] = R + down;
    out.p[RailInTopL] = L + h;
    out.p[RailOutTopL] = L - w + h;
    out.p[RailOutBottomL] = L - w + down;
    out.p[RailInTopR] = R + h;
    out.p[RailOutTopR] = R + w + h;
    out.p[RailOutBottomR] = R + w + down;
    for (int k = 1; k < kCells; ++k)
        out.p[Across1 + k - 1] = L + (R - L) * (static_cast<float>(k) / static_cast<float>(kCells));
    return out;
}

class SolidBuilder {
public:
    SolidBuilder(SolidMesh& mesh, size_t samples) : mesh_(mesh), index_(samples * CornerCount, -1) {}
    void quad(size_t i0, size_t i1, const Section& a, const Section& b, Corner c0, Corner c1) {
        int a0 = vertex(i0, c0, a.p[c0]), a1 = vertex(i0, c1, a.p[c1]);
        int b0 = vertex(i1, c0, b.p[c0]), b1 = vertex(i1, c1, b.p[c1]);
        mesh_.triangles.insert(mesh_.triangles.end(), {a0, b0, b1, a0, b1, a1});
    }
    // The driving surface between two cross-sections cut into nA and nB facets across (powers of
    // two up to kCells, so every corner of the coarser side is a corner of the finer one): the
    // two rows of corners are zipped together, leaving no corner of one side in the middle of an
    // edge of the other.
    void surface(size_t i0, size_t i1, const Section& a, const Section& b, int nA, int nB) {
        int ia = 0, ib = 0;  // corners done on each side, in eighths across
        const int stepA = kCells / nA, stepB = kCells / nB;
        while (ia < kCells || ib < kCells) {
            int va = vertex(i0, across(ia), a.p[across(ia)]), vb = vertex(i1, across(ib), b.p[across(ib)]);
            int na = ia + stepA, nb = ib + stepB;
            if (ib >= kCells || (ia < kCells && na < nb)) {
                mesh_.triangles.insert(mesh_.triangles.end(), {va, vb, vertex(i0, across(na), a.p[across(na)])});
                ia = na;
            } else if (ia >= kCells || nb < na) {
                mesh_.triangles.insert(mesh_.triangles.end(), {va, vb, vertex(i1, across(nb), b.p[across(nb)])});
                ib = nb;
            } else {
                int vb1 = vertex(i1, across(nb), b.p[across(nb)]), va1 = vertex(i0, across(na), a.p[across(na)]);
                mesh_.triangles.insert(mesh_.triangles.end(), {va, vb, vb1, va, vb1, va1});
                ia = na;
                ib = nb;
            }
        }
    }
    static Corner across(int eighth) {
        if (eighth <= 0) return TopL;
        if (eighth >= kCells) return TopR;
        return static_cast<Corner>(Across1 + eighth - 1);
    }

private:
    int vertex(size_t sample, Corner c, const Vector3& p) {
        int& slot = index_[sample * CornerCount + c];
        if (slot < 0) {
            slot = static_cast<int>(mesh_.vertices.size());
            mesh_.vertices.push_back(p);
        }
        return slot;
    }
    SolidMesh& mesh_;
    std::vector<int> index_;
};

// Whether the drawn road can run straight on through sample `i` from the drawn run that began at
// `from`: the same strip, surface, rails and kerbs on both sides of it, and the cross-section only
// moved along the road's own heading. Its corners are then on the lines between the run's ends,
// so one longer quad per face shows exactly what the shorter ones did (and costs the software
// rasteriser a fraction of the triangles).
bool runsStraightThrough(const std::vector<TrackSample>& S, size_t from, size_t i) {
    if (i + 1 >= S.size()) return false;
    const TrackSample &a = S[from], &b = S[i], &c = S[i + 1];
    if (a.strip != b.strip || b.strip != c.strip) return false;
    if (b.rails != c.rails || b.kerbs != c.kerbs || b.surface != c.surface || b.kind != c.kind) return false;
    if (b.width != a.width || c.width != a.width) return false;
    constexpr float kDir = 1e-5f, kPos = 1e-3f;
    for (const TrackSample* x : {&b, &c}) {
        if (glm::length(x->forward - a.forward) > kDir || glm::length(x->up - a.up) > kDir ||
            glm::length(x->right - a.right) > kDir)
            return false;
        const Vector3 d = x->centre - a.centre;
        if (glm::length(d - a.forward * glm::dot(d, a.forward)) > kPos) return false;
        if (std::fabs(glm::dot(d, a.forward) - (x->s - a.s)) > kPos) return false;  // texture runs with the distance
    }
    return true;
}

// Smooth value noise for the hills: a lattice of hashed heights, blended with smoothstep.
float latticeValue(int x, int z) {
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(z) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<float>((h ^ (h >> 16)) & 0xffff) / 65535.f;
}

float valueNoise(float x, float z) {
    int x0 = static_cast<int>(std::floor(x)), z0 = static_cast<int>(std::floor(z));
    float fx = x - static_cast<float>(x0), fz = z - static_cast<float>(z0);
    fx = fx * fx * (3 - 2 * fx);
    fz = fz * fz * (3 - 2 * fz);
    float a = latticeValue(x0, z0), b = latticeValue(x0 + 1, z0);
    float c = latticeValue(x0, z0 + 1), d = latticeValue(x0 + 1, z0 + 1);
    return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fz;
}

}  // namespace track_mesh

using namespace track_mesh;

void MeshData::quad(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d, const Vector3& na,
                    const Vector3& nb, const Vector3& nc, const Vector3& nd, Vector2 ua, Vector2 ub, Vector2 uc,
                    Vector2 ud, const Vector3& facing) {
    const uint32_t base = static_cast<uint32_t>(vertices.size());
    vertices.insert(vertices.end(), {a, b, c, d});
    normals.insert(normals.end(), {na, nb, nc, nd});
    uv.insert(uv.end(), {ua, ub, uc, ud});
    // Front faces have their corners clockwise seen from outside: cross(b - a, c - a) along the normal.
    if (glm::dot(glm::cross(b - a, c - a), facing) >= 0.f)
        triangles.insert(triangles.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    else
        triangles.insert(triangles.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
}

void MeshData::quad(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d, const Vector3& n,
                    Vector2 ua, Vector2 ub, Vector2 uc, Vector2 ud) {
    quad(a, b, c, d, n, n, n, n, ua, ub, uc, ud, n);
}

TrackMeshes buildTrackMeshes(const TrackLayout& layout, const MeshSettings& m) {
    TrackMeshes out;
    const auto& S = layout.samples;
    if (S.size() < 2) return out;
    SolidBuilder solid[SolidCount] = {{out.solid[SolidAsphalt], S.size()},
                                      {out.solid[SolidGrass], S.size()},
                                      {out.solid[SolidSand], S.size()}};
    std::vector<Section> sec(S.size());
    for (size_t i = 0; i < S.size(); ++i) sec[i] = sectionOf(S[i], m);
    // Facets across the solid surface, per cross-section. A segment where the road twists (banks
    // in, or climbs a banked turn) folds along the diagonals of its facets by about its twist
    // over the facets' count: it gets enough facets to keep each fold under 0.75 degrees; a
    // plain segment gets one.
    std::vector<int> cells(S.size(), 1);
    for (size_t i = 1; i < S.size(); ++i) {
        if (S[i].strip != S[i - 1].strip) continue;
        const Section &A = sec[i - 1], &B = sec[i];
        Vector3 n = vec::Normalized(glm::cross(B.p[TopL] - A.p[TopL], A.p[TopR] - A.p[TopL]));
        float off = std::fabs(glm::dot(B.p[TopR] - A.p[TopL], n));
        float along = std::max(0.05f, S[i].s - S[i - 1].s);
        int need = static_cast<int>(std::ceil(off / (along * 0.75f * mathf::Deg2Rad)));
        int k = 1;
        while (k < need && k < kCells) k *= 2;
        cells[i - 1] = std::max(cells[i - 1], k);
        cells[i] = std::max(cells[i], k);
    }

    const float kerbLift = 0.02f;
    size_t from = 0;  // where the drawn run ending at sample i began
    for (size_t i = 1; i < S.size(); ++i) {
        if (S[i - 1].strip != S[i].strip) {  // a gap
            from = i;
            continue;
        }
        {
            // The solid surface keeps every cross-section.
            const int solidKind = S[i].isRamp() ? SolidAsphalt : static_cast<int>(S[i].surface);
            solid[solidKind].surface(i - 1, i, sec[i - 1], sec[i], cells[i - 1], cells[i]);
            // The deck's edge is solid where no rail stands on it (a wheel slipping over it); of a
            // rail, only the face towards the road: the car meets nothing else of it.
            if (!(S[i].rails & LeftRail)) solid[SolidAsphalt].quad(i - 1, i, sec[i - 1], sec[i], TopL, BottomL);
            if (!(S[i].rails & RightRail)) solid[SolidAsphalt].quad(i - 1, i, sec[i - 1], sec[i], TopR, BottomR);
            if (S[i].rails & LeftRail) solid[SolidAsphalt].quad(i - 1, i, sec[i - 1], sec[i], TopL, RailInTopL);
            if (S[i].rails & RightRail) solid[SolidAsphalt].quad(i - 1, i, sec[i - 1], sec[i], TopR, RailInTopR);
        }
        if (runsStraightThrough(S, from, i)) continue;
        const size_t r = from;  // the drawn run is r .. i
        from = i;
        const TrackSample &a = S[r], &b = S[i];
        const Section &A = sec[r], &B = sec[i];

        // Driving surface.
        int road = b.isRamp() ? RoadRamp : static_cast<int>(b.surface);
        Vector2 ua, ub, uc, ud;
        if (road == RoadAsphalt) {
            ua = {0, a.s / m.asphaltRepeat}, ub = {0, b.s / m.asphaltRepeat};
            uc = {1, b.s / m.asphaltRepeat}, ud = {1, a.s / m.asphaltRepeat};
        } else if (road == RoadRamp) {
            ua = {0, a.s / 2.f}, ub = {0, b.s / 2.f}, uc = {1, b.s / 2.f}, ud = {1, a.s / 2.f};
        } else {
            ua = {-a.width / 8.f, a.s / 4.f}, ub = {-b.width / 8.f, b.s / 4.f};
            uc = {b.width / 8.f, b.s / 4.f}, ud = {a.width / 8.f, a.s / 4.f};
        }
        out.road[road].quad(A.p[TopL], B.p[TopL], B.p[TopR], A.p[TopR], a.up, b.up, b.up, a.up, ua, ub, uc, ud,
                            (a.up + b.up) * 0.5f);

        // Kerbs: red and white blocks along both edges of a curve, a hair above the surface.
        if (b.kerbs && road != RoadRamp) {
            for (int side = 0; side < 2; ++side) {
                Corner edge = side == 0 ? TopL : TopR;
                float inward = side == 0 ? 1.f : -1.f;
                Vector3 a0 = A.p[edge] + a.up * kerbLift, b0 = B.p[edge] + b.up * kerbLift;
                Vector3 a1 = a0 + a.right * (inward * m.kerbWidth), b1 = b0 + b.right * (inward * m.kerbWidth);
                out.kerbs.quad(a0, b0, b1, a1, a.up, b.up, b.up, a.up, {0, a.s / 2.f}, {0, b.s / 2.f},
                               {1, b.s / 2.f}, {1, a.s / 2.f}, (a.up + b.up) * 0.5f);
            }
        }

        // Deck: both sides and the underside.
        Vector3 na = -a.right, nb = -b.right;
        out.deck.quad(A.p[TopL], B.p[TopL], B.p[BottomL], A.p[BottomL], na, nb, nb, na, {0, 0}, {0, 1}, {1, 1}, {1, 0},
                      (na + nb) * 0.5f);
        out.deck.quad(A.p[TopR], B.p[TopR], B.p[BottomR], A.p[BottomR], -na, -nb, -nb, -na, {0, 0}, {0, 1}, {1, 1},
                      {1, 0}, -(na + nb) * 0.5f);
        out.deck.quad(A.p[BottomL], B.p[BottomL], B.p[BottomR], A.p[BottomR], -a.up, -b.up, -b.up, -a.up, {0, 0},
                      {0, 1}, {1, 1}, {1, 0}, -(a.up + b.up) * 0.5f);

        // Rails: a low wall just outside each edge that has one.
        for (int side = 0; side < 2; ++side) {
            uint8_t bit = side == 0 ? LeftRail : RightRail;
            if (!(b.rails & bit)) continue;
            Corner edge = side == 0 ? TopL : TopR;
            Corner inTop = side == 0 ? RailInTopL : RailInTopR;
            Corner outTop = side == 0 ? RailOutTopL : RailOutTopR;
            Corner outBottom = side == 0 ? RailOutBottomL : RailOutBottomR;
            Vector3 toRoad = side == 0 ? a.right : -a.right, toRoadB = side == 0 ? b.right : -b.right;
            auto face = [&](Corner c0, Corner c1, const Vector3& n0, const Vector3& n1) {
                out.rails.quad(A.p[c0], B.p[c0], B.p[c1], A.p[c1], n0, n1, n1, n0, {0, 0}, {0, 1}, {1, 1}, {1, 0},
                               (n0 + n1) * 0.5f);
            };
            face(edge, inTop, toRoad, toRoadB);
            face(inTop, outTop, a.up, b.up);
            face(outTop, outBottom, -toRoad, -toRoadB);
            // Close the rail where it starts or stops.
            bool starts = r == 0 || S[r].strip != S[r - 1].strip || !(S[r].rails & bit);
            bool stops = i + 1 >= S.size() || S[i + 1].strip != b.strip || !(S[i + 1].rails & bit);
            if (starts)
                out.rails.quad(A.p[edge], A.p[inTop], A.p[outTop], A.p[outBottom], -a.forward);
            if (stops)
                out.rails.quad(B.p[edge], B.p[inTop], B.p[outTop], B.p[outBottom], b.forward);
        }

        // End faces of the deck where a strip begins or ends.
        if (r == 0 || S[r - 1].strip != a.strip)
            out.deck.quad(A.p[TopL], A.p[TopR], A.p[BottomR], A.p[BottomL], -a.forward);
        if (i + 1 >= S.size() || S[i + 1].strip != b.strip)
            out.deck.quad(B.p[TopL], B.p[TopR], B.p[BottomR], B.p[BottomL], b.forward);
    }

    // Pillars under every strip, down into the far ground, except where another part of the
    // track passes below (a pillar would stand in its road).
    const float spacing = std::max(m.pillarSpacing, 4.f);
    size_t first = 0;
    while (first < S.size()) {
        size_t last = first;
        while (last + 1 < S.size() && S[last + 1].strip == S[first].strip) ++last;
        float s0 = S[first].s, s1 = S[last].s;
        if (s1 - s0 >= 6.f) {
            int count = std::max(1, static_cast<int>(std::floor((s1 - s0 - 6.f) / spacing)) + 1);
            float step = count > 1 ? (s1 - s0 - 6.f) / static_cast<float>(count - 1) : 0.f;
            for (int k = 0; k < count; ++k) {
                float s = count > 1 ? s0 + 3.f + step * static_cast<float>(k) : (s0 + s1) * 0.5f;
                TrackSample c = layout.at(s);
                Vector3 top = c.centre - c.up * m.deckThickness;
                if (top.y <= m.groundHeight + 1.f) continue;
                float half = std::clamp(c.width * 0.12f, 0.7f, 1.2f);
                bool blocked = false;
                for (const TrackSample& o : S) {
                    if (std::fabs(o.s - s) < 40.f || o.centre.y >= top.y) continue;
                    Vector2 d(o.centre.x - top.x, o.centre.z - top.z);
                    if (glm::length(d) < o.width * 0.5f + m.railWidth + half + 1.f) {
                        blocked = true;
                        break;
                    }
                }
                if (blocked) continue;
                Vector3 f(c.forward.x, 0, c.forward.z), r(c.right.x, 0, c.right.z);
                f = vec::Normalized(f) * half;
                r = vec::Normalized(r) * half;
                Vector3 bottom(top.x, m.groundHeight, top.z);
                Vector3 corners[4] = {-f - r, -f + r, f + r, f - r};
                float height = top.y - bottom.y;
                for (int e = 0; e < 4; ++e) {
                    Vector3 c0 = corners[e], c1 = corners[(e + 1) % 4];
                    Vector3 n = vec::Normalized(c0 + c1);
                    out.pillars.quad(top + c0, top + c1, bottom + c1, bottom + c0, n, {0, 0}, {1, 0},
                                     {1, height / 4.f}, {0, height / 4.f});
                }
                ++out.pillarCount;
            }
        }
        first = last + 1;
    }
    return out;
}

MeshData buildGround(const std::string& kind, const Vector3& min, const Vector3& max, float height, float ceiling,
                     float margin) {
    MeshData g;
    if (kind != "sea" && kind != "hills") return g;
    float x0 = min.x - margin, x1 = max.x + margin, z0 = min.z - margin, z1 = max.z + margin;
    const bool hills = kind == "hills";
    const int n = hills ? 64 : 8;
    const float amplitude = hills ? std::max(0.f, std::min(45.f, ceiling - height)) : 0.f;
    auto point = [&](int ix, int iz) {
        float x = x0 + (x1 - x0) * static_cast<float>(ix) / static_cast<float>(n);
        float z = z0 + (z1 - z0) * static_cast<float>(iz) / static_cast<float>(n);
        float y = height;
        if (hills) {
            float v = valueNoise(x / 260.f, z / 260.f) * 0.7f + valueNoise(x / 90.f + 17.f, z / 90.f - 5.f) * 0.3f;
            y += amplitude * v;
        }
        return Vector3(x, y, z);
    };
    std::vector<Vector3> grid(static_cast<size_t>((n + 1) * (n + 1)));
    for (int iz = 0; iz <= n; ++iz)
        for (int ix = 0; ix <= n; ++ix) grid[static_cast<size_t>(iz * (n + 1) + ix)] = point(ix, iz);
    auto at = [&](int ix, int iz) { return grid[static_cast<size_t>(iz * (n + 1) + ix)]; };
    auto normalAt = [&](int ix, int iz) {
        Vector3 dx = at(std::min(ix + 1, n), iz) - at(std::max(ix - 1, 0), iz);
        Vector3 dz = at(ix, std::min(iz + 1, n)) - at(ix, std::max(iz - 1, 0));
        return vec::Normalized(glm::cross(dz, dx));
    };
    const float texel = 24.f;  // metres per copy of the ground texture
    for (int iz = 0; iz < n; ++iz) {
        for (int ix = 0; ix < n; ++ix) {
            Vector3 a = at(ix, iz), b = at(ix, iz + 1), c = at(ix + 1, iz + 1), d = at(ix + 1, iz);
            g.quad(a, b, c, d, normalAt(ix, iz), normalAt(ix, iz + 1), normalAt(ix + 1, iz + 1), normalAt(ix + 1, iz),
                   {a.x / texel, a.z / texel}, {b.x / texel, b.z / texel}, {c.x / texel, c.z / texel},
                   {d.x / texel, d.z / texel}, Vector3(0, 1, 0));
        }
    }
    return g;
}

}  // namespace zel::track
