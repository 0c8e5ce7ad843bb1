/*
 * Turns the sampled road into axis-aligned boxes in three passes. The first finds each sample's
 * underside and the track's extent in plan, which give the floor box. The second lays a grid over
 * that extent and lowers each cell beneath every road sample near it. The third merges
 * neighbouring cells of equal height into rectangles. Heights are taken as minimums and rounded
 * down throughout, so rounding moves a box away from the road and not into it.
 */
#include "track/TrackBounds.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zel::track {

std::vector<BoundsBox> buildWorldBounds(const TrackLayout& layout, const BoundsSettings& b) {
    std::vector<BoundsBox> out;
    const auto& S = layout.samples;
    if (S.empty()) return out;
    const float inf = std::numeric_limits<float>::infinity();

    // The lowest underside of each cross-section (a banked road dips at one edge).
    std::vector<float> under(S.size());
    // These are plan coordinates: the y of lo and hi holds world z.
    Vector2 lo(inf), hi(-inf);
    float lowest = inf;
    for (size_t i = 0; i < S.size(); ++i) {
        const TrackSample& s = S[i];
        float dip = std::min(s.leftEdge().y, s.rightEdge().y);
        under[i] = std::min(dip, s.centre.y) - b.deckThickness;
        lowest = std::min(lowest, under[i]);
        float r = s.width * 0.5f + b.margin;
        lo = glm::min(lo, Vector2(s.centre.x - r, s.centre.z - r));
        hi = glm::max(hi, Vector2(s.centre.x + r, s.centre.z + r));
    }
    // With a lowest underside of 8.2 and a clearance of 10, floorTop is floor(-1.8) = -2 and
    // bottom is -32. The columns share this bottom, so they start inside the floor box and leave
    // no gap above it.
    const float floorTop = std::floor(lowest - b.clearance);
    const float bottom = floorTop - 30.f;
    out.push_back({Vector3(lo.x - b.floorSpread, bottom, lo.y - b.floorSpread),
                   Vector3(hi.x + b.floorSpread, floorTop, hi.y + b.floorSpread)});

    // Columns: each cell rises to below the lowest road that passes within the margin of it.
    const float c = std::max(b.cell, 2.f);
    const int nx = std::max(1, static_cast<int>(std::ceil((hi.x - lo.x) / c)));
    const int nz = std::max(1, static_cast<int>(std::ceil((hi.y - lo.y) / c)));
    std::vector<float> top(static_cast<size_t>(nx) * static_cast<size_t>(nz), inf);
    for (size_t i = 0; i < S.size(); ++i) {
        const TrackSample& s = S[i];
        float r = s.width * 0.5f + b.margin;
        int x0 = std::max(0, static_cast<int>(std::floor((s.centre.x - r - lo.x) / c)));
        int x1 = std::min(nx - 1, static_cast<int>(std::floor((s.centre.x + r - lo.x) / c)));
        int z0 = std::max(0, static_cast<int>(std::floor((s.centre.z - r - lo.y) / c)));
        int z1 = std::min(nz - 1, static_cast<int>(std::floor((s.centre.z + r - lo.y) / c)));
        for (int z = z0; z <= z1; ++z) {
            for (int x = x0; x <= x1; ++x) {
                // Distance from the sample to the cell's square.
                float cx0 = lo.x + static_cast<float>(x) * c, cz0 = lo.y + static_cast<float>(z) * c;
                float dx = std::max({cx0 - s.centre.x, 0.f, s.centre.x - (cx0 + c)});
                float dz = std::max({cz0 - s.centre.z, 0.f, s.centre.z - (cz0 + c)});
                // The index range is a square around the sample; this drops the cells at its
                // corners whose nearest point is farther than r. A sample inside the cell has
                // distance 0.
                if (dx * dx + dz * dz > r * r) continue;
                float& t = top[static_cast<size_t>(z) * static_cast<size_t>(nx) + static_cast<size_t>(x)];
                // Where roads cross above one another the lowest one decides, so a column under a
                // spiral stops below its bottom turn.
                t = std::min(t, under[i] - b.clearance);
            }
        }
    }
    // Heights in whole metres (rounded down), so neighbouring cells merge.
    std::vector<int> level(top.size(), std::numeric_limits<int>::min());
    for (size_t k = 0; k < top.size(); ++k) {
        // A cell with no road near keeps the minimum int, which means no column. So does a cell
        // that would not rise above the floor: with floorTop -2, a height of -2 is skipped and -1
        // is kept.
        if (top[k] == inf) continue;
        float t = std::floor(top[k]);
        if (t > floorTop + 0.5f) level[k] = static_cast<int>(t);
    }
    // Greedy rectangles of equal height: grow along x, then along z while the whole row matches.
    std::vector<char> used(level.size(), 0);
    auto idx = [nx](int x, int z) { return static_cast<size_t>(z) * static_cast<size_t>(nx) + static_cast<size_t>(x); };
    for (int z = 0; z < nz; ++z) {
        for (int x = 0; x < nx; ++x) {
            size_t k = idx(x, z);
            // Cells already covered are skipped here and stop the growth below, so no two columns
            // overlap.
            if (used[k] || level[k] == std::numeric_limits<int>::min()) continue;
            int h = level[k];
            int x1 = x;
            while (x1 + 1 < nx && !used[idx(x1 + 1, z)] && level[idx(x1 + 1, z)] == h) ++x1;
            int z1 = z;
            for (;;) {
                if (z1 + 1 >= nz) break;
                bool row = true;
                for (int xx = x; xx <= x1 && row; ++xx) row = !used[idx(xx, z1 + 1)] && level[idx(xx, z1 + 1)] == h;
                if (!row) break;
                ++z1;
            }
            for (int zz = z; zz <= z1; ++zz)
                for (int xx = x; xx <= x1; ++xx) used[idx(xx, zz)] = 1;
            // x1 and z1 are the last cells included, hence the + 1 for the far edge. With cells of
            // 16, a rectangle covering only x = 2 runs from 32 to 48 past lo.x.
            out.push_back({Vector3(lo.x + static_cast<float>(x) * c, bottom, lo.y + static_cast<float>(z) * c),
                           Vector3(lo.x + static_cast<float>(x1 + 1) * c, static_cast<float>(h),
                                   lo.y + static_cast<float>(z1 + 1) * c)});
        }
    }
    return out;
}

}  // namespace zel::track
