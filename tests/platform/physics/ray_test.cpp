// Ray casts against the ground kinds a track is made of: boxes, triangle meshes, ramps, convex
// hulls, compounds, spheres and capsules, pieces of 10 m to 10 km, joins of two and four pieces,
// edges and creases. Every ray is checked against the geometry as designed: the hit distance
// within 1 mm, the normal within 0.1°, and no hit where there is no ground.
#include "platform/core/world.h"
#include "platform/physics/physics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using namespace zel;

namespace {

using dvec3 = glm::dvec3;

// A flat face of the designed ground: a point on it, its outward normal and which points of its
// plane belong to it.
struct Face {
    dvec3 q, n;
    std::function<bool(const dvec3&)> contains;
};

// The distance to the ground and its normal; on a crease between two faces either normal is true.
struct Truth {
    double t;
    std::vector<dvec3> normals;
};

// What a ray from `o` along `d` must hit among the faces (the nearest face it crosses from above).
std::optional<Truth> planeTruth(const std::vector<Face>& faces, const dvec3& o, const dvec3& d) {
    std::optional<Truth> best;
    for (const Face& f : faces) {
        const double den = glm::dot(f.n, d);
        if (den >= 0) continue;
        const double t = glm::dot(f.n, f.q - o) / den;
        if (t < 0 || !f.contains(o + d * t)) continue;
        if (best && std::fabs(t - best->t) < 1e-9) best->normals.push_back(f.n);
        else if (!best || t < best->t) best = Truth{t, {f.n}};
    }
    return best;
}

// The top of an axis-aligned slab: centre (x, z), half sizes, top height.
Face slabTop(double cx, double cz, double hx, double hz, double top = 0) {
    return {{cx, top, cz}, {0, 1, 0}, [=](const dvec3& p) {
                return std::fabs(p.x - cx) <= hx * (1 + 1e-12) && std::fabs(p.z - cz) <= hz * (1 + 1e-12);
            }};
}

struct Ray {
    dvec3 o, d;
    double length;
};

struct Case {
    std::string name;
    std::function<void(World&)> build;
    std::function<std::optional<Truth>(const Ray&)> truth;
    std::vector<Ray> rays;
};

GameObject& boxPiece(World& w, Vector3 centre, Vector3 size, Vector3 euler = Vector3(0.f), bool byScale = false) {
    auto& g = w.createObject("Piece");
    g.transform().setPosition(centre);
    g.transform().setEulerAngles(euler);
    auto& b = g.AddComponent<BoxCollider>();
    if (byScale) g.transform().setLocalScale(size);  // the way scenes size their unit boxes
    else b.setSize(size);
    return g;
}

// Straight-down rays from `height` above y = 0 at the given points.
void downRays(std::vector<Ray>& out, const std::vector<dvec3>& xz, double height = 1.0, double length = 2.0) {
    for (const dvec3& p : xz) out.push_back({{p.x, height, p.z}, {0, -1, 0}, length});
}

// Points along a segment, both ends included.
std::vector<dvec3> along(dvec3 a, dvec3 b, int n) {
    std::vector<dvec3> v;
    for (int i = 0; i < n; ++i) v.push_back(a + (b - a) * (double(i) / (n - 1)));
    return v;
}

// Offsets that crowd a join or an edge: exactly on it, and 0.1 mm to 1 m either side.
const double kNear[] = {0, 1e-4, -1e-4, 1e-3, -1e-3, 0.01, -0.01, 0.03, -0.03, 0.1, -0.1, 1, -1};

std::vector<Case> cases() {
    std::vector<Case> out;

    // Single slabs, 1 m thick with the top at y = 0, from 10 m to 10 km long: rays the whole
    // length, and 1 mm inside and outside both ends.
    for (double len : {10.0, 800.0, 2200.0, 10000.0}) {
        Case c;
        c.name = "box " + std::to_string(int(len)) + " m";
        const double cz = len / 2;
        c.build = [=](World& w) { boxPiece(w, {0, -0.5f, float(cz)}, {40, 1, float(len)}); };
        auto faces = std::vector<Face>{slabTop(0, cz, 20, len / 2)};
        c.truth = [faces](const Ray& r) { return planeTruth(faces, r.o, r.d); };
        downRays(c.rays, along({-19.9, 0, 0.001}, {19.9, 0, len - 0.001}, 401));
        downRays(c.rays, along({3, 0, 0}, {3, 0, len}, 401), 50, 100);
        downRays(c.rays, {{0, 0, -0.001}, {0, 0, len + 0.001}, {20.001, 0, cz}, {-20.001, 0, cz}, {19.999, 0, len - 0.001}});
        const dvec3 slant = glm::normalize(dvec3(0.3, -1, 0.45));
        for (const dvec3& p : along({-10, 0, 1}, {10, 0, len - 2}, 101)) c.rays.push_back({p + dvec3(0, 0.8, 0), slant, 2});
        out.push_back(std::move(c));
    }

    // Two 200 m slabs end to end (the test track's join at z = 150), by transform scale.
    {
        Case c;
        c.name = "join of two slabs";
        c.build = [](World& w) {
            boxPiece(w, {9, -0.5f, 50}, {42, 1, 200}, Vector3(0.f), true);
            boxPiece(w, {9, -0.5f, 250}, {42, 1, 200}, Vector3(0.f), true);
        };
        auto faces = std::vector<Face>{slabTop(9, 50, 21, 100), slabTop(9, 250, 21, 100)};
        c.truth = [faces](const Ray& r) { return planeTruth(faces, r.o, r.d); };
        for (double x : {-11.9, -3.0, 0.0, 0.8, 7.77, 29.9})
            for (double dz : kNear) downRays(c.rays, {{x, 0, 150 + dz}}, 0.65, 0.65);
        // Slanted rays across the join, the way a tilted strut looks at it.
        for (double ax : {-0.2, 0.0, 0.15})
            for (double az : {-0.3, -0.05, 0.05, 0.3})
                for (double dz : kNear) c.rays.push_back({{1, 0.6, 150 + dz}, glm::normalize(dvec3(ax, -1, az)), 1});
        out.push_back(std::move(c));
    }

    // Four 100 m slabs meeting at one corner.
    {
        Case c;
        c.name = "corner of four slabs";
        c.build = [](World& w) {
            for (float sx : {-50.f, 50.f})
                for (float sz : {-50.f, 50.f}) boxPiece(w, {sx, -0.5f, sz}, {100, 1, 100});
        };
        std::vector<Face> faces;
        for (double sx : {-50.0, 50.0})
            for (double sz : {-50.0, 50.0}) faces.push_back(slabTop(sx, sz, 50, 50));
        c.truth = [faces](const Ray& r) { return planeTruth(faces, r.o, r.d); };
        for (double dx : kNear)
            for (double dz : kNear) downRays(c.rays, {{dx, 0, dz}});
        for (double dz : kNear) c.rays.push_back({{0.1, 0.7, dz}, glm::normalize(dvec3(-0.2, -1, 0.1)), 1});
        out.push_back(std::move(c));
    }

    // A triangle-mesh road 10 km long in 100 m cells: rays on vertices, internal edges and the
    // diagonals between the two triangles of each cell.
    {
        Case c;
        c.name = "mesh grid 10 km";
        c.build = [](World& w) {
            auto& m = w.createObject("Road").AddComponent<MeshCollider>();
            const int nz = 100;
            std::vector<Vector3> verts;
            std::vector<int> tris;
            for (int j = 0; j <= nz; ++j)
                for (int i = 0; i <= 2; ++i) verts.emplace_back(-20.f + 20.f * i, 0.f, 100.f * j);
            for (int j = 0; j < nz; ++j)
                for (int i = 0; i < 2; ++i) {
                    int a = j * 3 + i, b = a + 1, cc = a + 3, d = cc + 1;
                    tris.insert(tris.end(), {a, cc, b, b, cc, d});
                }
            m.setVertices(std::move(verts));
            m.setTriangles(std::move(tris));
        };
        auto faces = std::vector<Face>{slabTop(0, 5000, 20, 5000)};
        c.truth = [faces](const Ray& r) { return planeTruth(faces, r.o, r.d); };
        for (double z : {0.0, 100.0, 4900.0, 5000.0, 9900.0, 10000.0})
            for (double x : {-20.0, -10.0, 0.0, 10.0, 20.0}) downRays(c.rays, {{x, 0, z}});
        // The diagonal shared by the two triangles of cell (0, 49): (0, 4900) to (-20, 5000).
        for (double s : {0.0, 0.1, 0.5, 0.9, 1.0})
            for (double off : {0.0, 1e-4, -1e-4}) downRays(c.rays, {{-20 * s + off, 0, 4900 + 100 * s}});
        downRays(c.rays, along({-19.99, 0, 0.01}, {19.99, 0, 9999.99}, 401));
        downRays(c.rays, {{20.001, 0, 500}, {0, 0, 10000.001}, {0, 0, -0.001}});
        out.push_back(std::move(c));
    }

    // A gentle crease in one mesh: flat to z = 50, then rising at 3°.
    {
        Case c;
        c.name = "mesh crease 3 degrees";
        const double rise = std::tan(3 * 3.14159265358979 / 180);
        c.build = [=](World& w) {
            auto& m = w.createObject("Fold").AddComponent<MeshCollider>();
            m.setVertices({{-10, 0, 0}, {10, 0, 0}, {-10, 0, 50}, {10, 0, 50}, {-10, float(50 * rise), 100}, {10, float(50 * rise), 100}});
            m.setTriangles({0, 2, 1, 1, 2, 3, 2, 4, 3, 3, 4, 5});
        };
        const dvec3 up2 = glm::normalize(dvec3(0, 1, -rise));
        std::vector<Face> faces{slabTop(0, 25, 10, 25),
                                {{0, 0, 50}, up2, [](const dvec3& p) { return std::fabs(p.x) <= 10 && p.z >= 50 && p.z <= 100; }}};
        c.truth = [faces](const Ray& r) { return planeTruth(faces, r.o, r.d); };
        for (double dz : kNear) downRays(c.rays, {{0.3, 0, 50 + dz}, {9.9, 0, 50 + dz}});
        downRays(c.rays, along({-9, 0, 1}, {9, 0, 99}, 101), 4, 8);
        out.push_back(std::move(c));
    }

    // The test track's ramp (a triangle mesh) standing on a flat slab: the foot where it meets
    // the flat, the slope, the crest and past its vertical back.
    {
        Case c;
        c.name = "ramp meeting a flat";
        c.build = [](World& w) {
            boxPiece(w, {20, -0.5f, 210}, {40, 1, 100});
            auto& m = w.createObject("Ramp").AddComponent<MeshCollider>();
            m.setVertices({{16, 0, 200}, {24, 0, 200}, {16, 0, 220}, {24, 0, 220}, {16, 3, 220}, {24, 3, 220}});
            m.setTriangles({0, 4, 1, 1, 4, 5, 2, 3, 4, 3, 5, 4, 0, 1, 2, 1, 3, 2, 0, 2, 4, 1, 5, 3});
        };
        const dvec3 slope = glm::normalize(dvec3(0, 20, -3));
        std::vector<Face> faces{slabTop(20, 210, 20, 50),
                                {{20, 0, 200}, slope, [](const dvec3& p) { return p.x >= 16 && p.x <= 24 && p.z >= 200 && p.z <= 220; }}};
        c.truth = [faces](const Ray& r) { return planeTruth(faces, r.o, r.d); };
        for (double dz : kNear) downRays(c.rays, {{20, 0, 200 + dz}, {16.5, 0, 200 + dz}}, 1, 2);
        downRays(c.rays, along({20, 0, 195}, {20, 0, 219.999}, 101), 5, 10);
        for (double dz : {0.001, 0.01, 0.5}) downRays(c.rays, {{20, 0, 220 + dz}}, 5, 10);  // past the crest: the flat below
        // A car's front strut tilted back on the slope, just before the foot.
        for (double dz : kNear) c.rays.push_back({{20, 0.6, 199.5 + dz}, glm::normalize(dvec3(0, -1, 0.15)), 1});
        out.push_back(std::move(c));
    }

    // The same wedge as a convex hull (a dynamic prop's shape), 30 m long.
    {
        Case c;
        c.name = "convex wedge";
        c.build = [](World& w) {
            auto& g = w.createObject("Wedge");
            g.transform().setPosition({0, 0, 0});
            g.transform().setLocalScale({8, 3, 30});
            auto& m = g.AddComponent<MeshCollider>();
            m.setConvex(true);
            m.setPrimitive("ramp");
        };
        const dvec3 slope = glm::normalize(dvec3(0, 30, -3));
        std::vector<Face> faces{{{0, 0, -15}, slope, [](const dvec3& p) { return std::fabs(p.x) <= 4 && p.z >= -15 && p.z <= 15; }}};
        c.truth = [faces](const Ray& r) { return planeTruth(faces, r.o, r.d); };
        downRays(c.rays, along({-3.9, 0, -14.9}, {3.9, 0, 14.9}, 101), 5, 10);
        downRays(c.rays, {{4.001, 0, 0}, {0, 0, 15.001}, {0, 0, -15.001}}, 5, 10);
        out.push_back(std::move(c));
    }

    // A 2 km slab on a 10 % slope, turned 30° about the vertical.
    {
        Case c;
        c.name = "sloped turned slab 2 km";
        const double pitch = -std::atan(0.1) * 180 / 3.14159265358979;
        const Quaternion q = quat::Euler(float(pitch), 30, 0);
        const Vector3 centre(100, 50, 300);
        c.build = [=](World& w) { boxPiece(w, centre, {20, 1, 2000}, quat::ToEuler(q)); };
        const glm::dquat dq = glm::normalize(glm::dquat(q.w, q.x, q.y, q.z));
        const dvec3 n = dq * dvec3(0, 1, 0), top = dvec3(centre) + n * 0.5;
        std::vector<Face> faces{{top, n, [=](const dvec3& p) {
                                     dvec3 l = glm::inverse(dq) * (p - top);
                                     return std::fabs(l.x) <= 10 && std::fabs(l.z) <= 1000;
                                 }}};
        c.truth = [faces](const Ray& r) { return planeTruth(faces, r.o, r.d); };
        for (double s : {-999.0, -500.0, -1.0, 0.0, 333.3, 999.0})
            for (double x : {-9.0, 0.0, 9.0}) {
                const dvec3 p = top + dq * dvec3(x, 0, s);
                c.rays.push_back({p + dvec3(0, 1, 0), {0, -1, 0}, 2});
                c.rays.push_back({p + n * 0.7, -n, 1});
            }
        out.push_back(std::move(c));
    }

    // One kinematic body whose children are joined slabs (a compound) and a 10 cm step.
    {
        Case c;
        c.name = "compound of slabs";
        c.build = [](World& w) {
            auto& root = w.createObject("Platform");
            root.transform().setPosition({0, 0, 0});
            root.AddComponent<Rigidbody>().isKinematic = true;
            auto child = [&](Vector3 at, Vector3 size) {
                auto& g = w.createObject("Slab", &root.transform());
                g.transform().setLocalPosition(at);
                g.AddComponent<BoxCollider>().setSize(size);
            };
            for (float x : {-5.f, 5.f})
                for (float z : {-10.f, 10.f}) child({x, -0.5f, z}, {10, 1, 20});
            child({0, -0.45f, 30}, {20, 1, 20});
        };
        std::vector<Face> faces;
        for (double x : {-5.0, 5.0})
            for (double z : {-10.0, 10.0}) faces.push_back(slabTop(x, z, 5, 10));
        faces.push_back(slabTop(0, 30, 10, 10, 0.05));
        c.truth = [faces](const Ray& r) { return planeTruth(faces, r.o, r.d); };
        for (double dx : kNear)
            for (double dz : kNear) downRays(c.rays, {{dx, 0, dz}});
        for (double dz : kNear) downRays(c.rays, {{2, 0, 20 + dz}});
        out.push_back(std::move(c));
    }

    // A sphere of 50 m and a capsule lying along x, straight down at many offsets.
    {
        Case c;
        c.name = "sphere and capsule";
        c.build = [](World& w) {
            auto& s = w.createObject("Ball");
            s.transform().setPosition({0, -50, 0});
            s.AddComponent<SphereCollider>().setRadius(50);
            auto& k = w.createObject("Pipe");
            k.transform().setPosition({0, 1, 200});
            auto& cap = k.AddComponent<CapsuleCollider>();
            cap.setRadius(1);
            cap.setHeight(12);
            cap.setDirection(0);
        };
        c.truth = [](const Ray& r) -> std::optional<Truth> {
            // Straight-down rays only: the surface height over (x, z).
            const double x = r.o.x, z = r.o.z;
            auto over = [&](dvec3 centre, double radius) -> std::optional<Truth> {
                double h2 = radius * radius - (x - centre.x) * (x - centre.x) - (z - centre.z) * (z - centre.z);
                if (h2 < 0) return std::nullopt;
                dvec3 p(x, centre.y + std::sqrt(h2), z);
                return Truth{r.o.y - p.y, {(p - centre) / radius}};
            };
            if (z < 100) return over({0, -50, 0}, 50);
            if (std::fabs(x) <= 5) return over({x, 1, 200}, 1);
            return over({x > 0 ? 5.0 : -5.0, 1, 200}, 1);
        };
        for (double x : {0.0, 1.0, 10.0, 30.0, 49.0, 49.99})
            for (double z : {0.0, 0.5, 7.0}) downRays(c.rays, {{x, 0, z}}, 2, 60);
        for (double x : {0.0, 4.9, 5.0, 5.5, 5.99, 6.01})
            for (double z : {199.0, 199.9, 200.0, 200.5, 200.999}) downRays(c.rays, {{x, 0, z}}, 3, 5);
        out.push_back(std::move(c));
    }
    return out;
}

// Angle in degrees from `n` to the nearest of the true normals.
double angleDeg(const dvec3& n, const std::vector<dvec3>& truth) {
    double best = 180;
    for (const dvec3& t : truth)
        best = std::min(best, std::acos(std::clamp(glm::dot(glm::normalize(n), t), -1.0, 1.0)) * 180 / 3.14159265358979);
    return best;
}

TEST(Raycast, ExactOnEveryGroundKind) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        World w;
        c.build(w);
        PhysicsWorld& phys = w.service<PhysicsWorld>();
        int bad = 0;
        std::ostringstream why;
        for (const Ray& r : c.rays) {
            const std::optional<Truth> want = c.truth(r);
            RaycastHit hit;
            const bool got = phys.raycast(Vector3(r.o), Vector3(r.d), float(r.length), ~0, QueryTriggerInteraction::Ignore,
                                          nullptr, &hit);
            const bool expect = want && want->t <= r.length;
            std::string fault;
            if (got != expect) fault = got ? "hit where there is no ground" : "missed the ground";
            else if (got && std::fabs(hit.distance - want->t) > 1e-3) fault = "distance " + std::to_string(hit.distance) + " for " + std::to_string(want->t);
            else if (got && angleDeg(dvec3(hit.normal), want->normals) > 0.1) fault = "normal off by " + std::to_string(angleDeg(dvec3(hit.normal), want->normals)) + "°";
            if (fault.empty()) continue;
            if (++bad <= 5) why << "  from (" << r.o.x << ", " << r.o.y << ", " << r.o.z << "): " << fault << "\n";
        }
        EXPECT_EQ(bad, 0) << bad << " of " << c.rays.size() << " rays wrong\n" << why.str();
    }
}

}  // namespace
