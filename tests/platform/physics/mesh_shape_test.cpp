// The physics world's triangle mesh answers a box query exactly as Bullet's tree walk does: the
// same triangles with the same vertices, in the same order, for boxes of every size and place
// (a wheel's ray box, a body's box, boxes across and beyond the mesh, a flat box, a box turned
// inside out), on meshes of the kinds a track is made of.
#include "platform/physics/mesh_shape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace zel;

namespace {

struct Mesh {
    std::string name;
    std::vector<float> verts;
    std::vector<int> tris;
};

// Rolling ground: a grid of quads over 400 m x 400 m, 4 m apart.
Mesh rollingGround() {
    Mesh m{"rolling ground", {}, {}};
    const int n = 100;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            const float x = i * 4.f - 200.f, z = j * 4.f - 200.f;
            m.verts.insert(m.verts.end(), {x, 0.3f * std::sin(x / 15.f) * std::cos(z / 20.f), z});
        }
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const int a = j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
            m.tris.insert(m.tris.end(), {a, c, b, b, c, d});
        }
    return m;
}

// A road 10 m wide that climbs a full loop and runs on: long thin triangles, some upright or
// upside down, plus its two side walls.
Mesh loopRoad() {
    Mesh m{"loop road", {}, {}};
    const int n = 240;
    for (int i = 0; i <= n; ++i) {
        const float a = float(i) / n * 6.2832f;
        const float y = 20.f - 20.f * std::cos(a), z = 20.f * std::sin(a) + float(i) * 0.2f;
        for (float x : {-5.f, 5.f}) m.verts.insert(m.verts.end(), {x, y, z});
        for (float x : {-5.f, 5.f}) m.verts.insert(m.verts.end(), {x, y + 1.f, z});
    }
    for (int i = 0; i < n; ++i) {
        const int a = 4 * i, b = a + 4;
        m.tris.insert(m.tris.end(), {a, b, a + 1, a + 1, b, b + 1});          // the road
        m.tris.insert(m.tris.end(), {a, a + 2, b, b, a + 2, b + 2});          // left wall
        m.tris.insert(m.tris.end(), {a + 1, b + 1, a + 3, a + 3, b + 1, b + 3});  // right wall
    }
    return m;
}

// A few huge triangles beside many small ones (a slab with a fine grid of bumps).
Mesh mixedSizes() {
    Mesh m{"mixed sizes", {}, {}};
    m.verts = {-500.f, 0.f, -500.f, 500.f, 0.f, -500.f, -500.f, 0.f, 500.f, 500.f, 0.f, 500.f};
    m.tris = {0, 2, 1, 1, 2, 3};
    for (int j = 0; j < 30; ++j)
        for (int i = 0; i < 30; ++i) {
            const int base = int(m.verts.size() / 3);
            const float x = i * 0.7f, z = j * 0.7f;
            m.verts.insert(m.verts.end(), {x, 0.1f, z, x + 0.5f, 0.1f, z, x, 0.2f, z + 0.5f});
            m.tris.insert(m.tris.end(), {base, base + 1, base + 2});
        }
    return m;
}

// One mesh as our shape and as Bullet's own, over the same arrays, and its box.
struct Shapes {
    btTriangleIndexVertexArray array;
    phys::MeshShape ours;
    btBvhTriangleMeshShape bullets;
    btVector3 lo, hi;
    explicit Shapes(Mesh& m)
        : array(int(m.tris.size() / 3), m.tris.data(), 3 * sizeof(int), int(m.verts.size() / 3), m.verts.data(),
                3 * sizeof(float)),
          ours(&array), bullets(&array, true) {
        ours.getAabb(btTransform::getIdentity(), lo, hi);
    }
};

struct Reported {
    int part, index;
    float v[9];
    bool operator==(const Reported& o) const {
        if (part != o.part || index != o.index) return false;
        for (int i = 0; i < 9; ++i)
            if (std::memcmp(&v[i], &o.v[i], sizeof(float)) != 0) return false;
        return true;
    }
};

struct Recorder : btTriangleCallback {
    std::vector<Reported> out;
    void processTriangle(btVector3* t, int part, int index) override {
        Reported r{part, index, {}};
        for (int k = 0; k < 3; ++k)
            for (int a = 0; a < 3; ++a) r.v[3 * k + a] = t[k][a];
        out.push_back(r);
    }
};

TEST(MeshShape, BoxQueriesReportWhatTheTreeWalkReportsInItsOrder) {
    for (Mesh mesh : {rollingGround(), loopRoad(), mixedSizes()}) {
        SCOPED_TRACE(mesh.name);
        Shapes shapes(mesh);
        phys::MeshShape& ours = shapes.ours;
        btBvhTriangleMeshShape& bullets = shapes.bullets;
        ASSERT_TRUE(ours.hasGrid());
        const btVector3 lo = shapes.lo, hi = shapes.hi;
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> unit(0.f, 1.f);
        // Box sizes from a wheel's ray box to wider than the mesh; places within and around it.
        const float sizes[] = {0.02f, 0.3f, 0.8f, 2.f, 4.5f, 12.f, 60.f, 2000.f};
        int nonEmpty = 0, queried = 0;
        for (float size : sizes) {
            const int queries = size > 100.f ? 20 : 400;  // a box over the whole mesh meets every triangle
            for (int i = 0; i < queries; ++i) {
                btVector3 c;
                for (int a = 0; a < 3; ++a) c[a] = lo[a] - 5.f + unit(rng) * (hi[a] - lo[a] + 10.f);
                btVector3 half(size * (0.2f + unit(rng)), size * (0.2f + unit(rng)), size * (0.2f + unit(rng)));
                if (i % 10 == 0) half.setY(0.f);  // a flat box, as a level ray's
                Recorder a, b;
                ours.processAllTriangles(&a, c - half, c + half);
                bullets.processAllTriangles(&b, c - half, c + half);
                ASSERT_EQ(a.out.size(), b.out.size()) << "size " << size << " query " << i;
                for (size_t k = 0; k < a.out.size(); ++k)
                    ASSERT_TRUE(a.out[k] == b.out[k]) << "size " << size << " query " << i << " triangle " << k;
                nonEmpty += a.out.empty() ? 0 : 1;
                ++queried;
            }
        }
        EXPECT_GT(nonEmpty, queried / 4);  // the boxes meet the mesh
        // A box turned inside out still meets the tree's larger nodes; the answer is the walk's.
        Recorder a, b;
        const btVector3 mid = (lo + hi) * 0.5f, d(3.f, 0.5f, 3.f);
        ours.processAllTriangles(&a, mid + d, mid - d);
        bullets.processAllTriangles(&b, mid + d, mid - d);
        ASSERT_EQ(a.out.size(), b.out.size());
    }
}

// The walk's answer for a short ray, as the ray query had it: every triangle of the box to the
// exact triangle test in the tree's order, the first of equally near ones kept.
struct Nearest : btTriangleCallback {
    phys::dvec3 o, d;
    double tMax = 0;
    bool found = false;
    phys::ShapeHit best;
    void processTriangle(btVector3* t, int, int) override {
        phys::dvec3 c[3];
        for (int k = 0; k < 3; ++k) c[k] = phys::dvec3(t[k].x(), t[k].y(), t[k].z());
        phys::ShapeHit h;
        if (!phys::rayTriangle(o, d, c[0], c[1], c[2], found ? best.t : tMax, h)) return;
        if (found && h.t >= best.t) return;
        best = h;
        found = true;
    }
};

// Rays down onto the meshes and across them in every direction, many of them exactly along the
// grid's edges and through its corners, where two or more triangles are equally near.
TEST(MeshShape, ShortRaysFindTheTriangleTheTreeWalkFinds) {
    for (Mesh mesh : {rollingGround(), loopRoad(), mixedSizes()}) {
        SCOPED_TRACE(mesh.name);
        Shapes shapes(mesh);
        phys::MeshShape& ours = shapes.ours;
        btBvhTriangleMeshShape& bullets = shapes.bullets;
        const btVector3 lo = shapes.lo, hi = shapes.hi;
        std::mt19937 rng(11);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        int hits = 0, ties = 0;
        for (int i = 0; i < 3000; ++i) {
            phys::dvec3 o;
            for (int a = 0; a < 3; ++a) o[a] = lo[a] + unit(rng) * (hi[a] - lo[a]);
            if (i % 3 == 0) o = phys::dvec3(std::round(o.x / 4) * 4, o.y, std::round(o.z / 4) * 4);  // on a corner
            if (i % 3 == 1) o.x = std::round(o.x / 4) * 4;                                           // on an edge
            phys::dvec3 d = i % 2 ? phys::dvec3(0, -1, 0)
                                  : glm::normalize(phys::dvec3(unit(rng) - 0.5, unit(rng) - 0.5, unit(rng) - 0.5));
            const double tMax = 0.5 + 3.5 * unit(rng);
            const btVector3 from(float(o.x), float(o.y), float(o.z)), to(float(o.x + d.x * tMax), float(o.y + d.y * tMax),
                                                                         float(o.z + d.z * tMax));
            btVector3 bl = from, bh = from;
            bl.setMin(to);
            bh.setMax(to);
            const btVector3 pad(0.01f, 0.01f, 0.01f);
            Nearest walk;
            walk.o = o, walk.d = d, walk.tMax = tMax;
            bullets.processAllTriangles(&walk, bl - pad, bh + pad);
            phys::ShapeHit h;
            const auto answer = ours.nearestRayHit(o, d, tMax, bl - pad, bh + pad, h);
            ASSERT_NE(answer, phys::MeshShape::RayAnswer::AskTree) << "ray " << i;
            ASSERT_EQ(answer == phys::MeshShape::RayAnswer::Hit, walk.found) << "ray " << i;
            if (!walk.found) continue;
            ++hits;
            ASSERT_EQ(std::memcmp(&h.t, &walk.best.t, sizeof h.t), 0) << "ray " << i;
            ASSERT_EQ(std::memcmp(&h.normal, &walk.best.normal, sizeof h.normal), 0) << "ray " << i;
            // A tie: another triangle of the box is hit at the very same distance.
            struct Count : btTriangleCallback {
                Nearest* n;
                int same = 0;
                void processTriangle(btVector3* t, int, int) override {
                    phys::dvec3 c[3];
                    for (int k = 0; k < 3; ++k) c[k] = phys::dvec3(t[k].x(), t[k].y(), t[k].z());
                    phys::ShapeHit x;
                    if (phys::rayTriangle(n->o, n->d, c[0], c[1], c[2], n->tMax, x) && x.t == n->best.t) ++same;
                }
            } count;
            count.n = &walk;
            bullets.processAllTriangles(&count, bl - pad, bh + pad);
            ties += count.same > 1 ? 1 : 0;
        }
        EXPECT_GT(hits, 100);
        if (mesh.name == "rolling ground") {
            EXPECT_GT(ties, 50);  // the corners and edges were met
        }
    }
}

}  // namespace
