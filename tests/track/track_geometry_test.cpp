// The road as the car meets it, read back through the physics world's ray casts: no step where
// pieces meet, the widths and banks the pieces ask for, surfaces with their grip materials, and
// fall volumes under every part of the road but never inside one.
#include "platform/render/mesh.h"
#include "platform/render/render_components.h"
#include "track/track_world.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zel {
namespace {

using test::curve;
using test::piece;
using test::TrackWorld;

// Every kind of piece in a row, with width and surface changes between them.
std::vector<TrackPiece> everyPiece() {
    return {piece("straight", 30),
            curve(40, 70, 7),
            piece("slope", 60, [](TrackPiece& p) { p.rise = 8; }),
            curve(30, -110, 9, -4),
            piece("narrow", 40, [](TrackPiece& p) { p.width = 7; }),
            piece("surface", 30, [](TrackPiece& p) { p.surface = "grass"; }),
            piece("surface", 30, [](TrackPiece& p) { p.surface = "sand"; }),
            piece("straight", 30),
            piece("ramp", 14, [](TrackPiece& p) { p.rise = 1.5f; }),
            piece("gap", 10, [](TrackPiece& p) { p.rise = -0.5f; }),
            piece("landing", 20, [](TrackPiece& p) { p.rise = -2; }),
            piece("straight", 60)};
}

TEST(TrackGeometry, TheSurfaceHasNoStepAlongTheRoadNorAcrossPieceJoins) {
    TrackWorld t(everyPiece());
    const auto& L = t.layout();
    ASSERT_TRUE(L.errors.empty()) << L.errors.front();
    const float finish = t.track->finishDistance();
    auto nearGapEdge = [&](float s) {
        for (const auto& g : L.gaps)
            if (s > g.start - 0.3f && s < g.start + g.length + 0.3f) return true;
        return s > finish - 1.f && s < finish + 2.f;  // the finish board stands on the road there
    };
    // Fine steps around every join, coarser ones elsewhere.
    std::vector<float> where;
    for (float s = 0.3f; s < L.length - 0.3f; s += 0.5f) where.push_back(s);
    for (float join : L.pieceEnd)
        for (float d = -1.f; d <= 1.f; d += 0.05f) where.push_back(join + d);
    std::sort(where.begin(), where.end());
    int checked = 0;
    for (float lateral : {-0.45f, 0.f, 0.45f}) {
        float lastS = -1, lastY = 0;
        Vector3 lastN(0.f);
        for (float s : where) {
            if (s <= 0.05f || s >= L.length - 0.05f || nearGapEdge(s)) {
                lastS = -1;
                continue;
            }
            track::TrackSample x = L.at(s);
            Vector3 p = x.centre + x.right * (lateral * x.width);
            RaycastHit hit;
            ASSERT_TRUE(t.roadBelow(p + Vector3(0, 3, 0), hit)) << "no road at s=" << s << " lateral " << lateral;
            EXPECT_NEAR(hit.point.y, p.y, 0.01f) << "s=" << s;
            if (lastS >= 0) {
                float ds = s - lastS;
                // The height may change with the grade and the bank, never by a step.
                EXPECT_LT(std::fabs(hit.point.y - lastY), 0.35f * ds + 0.003f) << "step near s=" << s;
                EXPECT_GT(glm::dot(hit.normal, lastN), std::cos(3.f * mathf::Deg2Rad)) << "crease near s=" << s;
            }
            lastS = s;
            lastY = hit.point.y;
            lastN = hit.normal;
            ++checked;
        }
    }
    EXPECT_GT(checked, 1000);
}

TEST(TrackGeometry, GrassAndSandCarryTheirGripMaterials) {
    TrackWorld t(everyPiece());
    const auto& L = t.layout();
    struct Case {
        int piece;
        const char* material;
    } cases[] = {{0, "Asphalt"}, {5, "TorqGrassPhysics"}, {6, "TorqSandPhysics"}, {8, "Asphalt"}};
    for (const Case& c : cases) {
        float s = (L.pieceStart[static_cast<size_t>(c.piece)] + L.pieceEnd[static_cast<size_t>(c.piece)]) * 0.5f;
        RaycastHit hit;
        ASSERT_TRUE(t.roadBelow(L.at(s).centre + Vector3(0, 2, 0), hit));
        ASSERT_TRUE(hit.collider->sharedMaterial()) << c.material;
        EXPECT_EQ(hit.collider->sharedMaterial()->name, c.material);
    }
}

TEST(TrackGeometry, WidthsFollowThePiecesAndChangeSmoothly) {
    TrackWorld t({piece("straight", 40), piece("narrow", 60, [](TrackPiece& p) { p.width = 6; }),
                  piece("straight", 60)},
                 [](TrackBuilder& b) { b.rails = "none"; });
    const auto& L = t.layout();
    struct Case {
        float s, halfWidth;
    } cases[] = {{20, 6}, {70, 3}, {130, 6}};
    for (const Case& c : cases) {
        track::TrackSample x = L.at(c.s);
        RaycastHit hit;
        for (float side : {-1.f, 1.f}) {
            EXPECT_TRUE(t.roadBelow(x.centre + x.right * (side * (c.halfWidth - 0.1f)) + Vector3(0, 2, 0), hit))
                << "s=" << c.s;
            EXPECT_FALSE(t.roadBelow(x.centre + x.right * (side * (c.halfWidth + 0.3f)) + Vector3(0, 2, 0), hit))
                << "road wider than " << c.halfWidth * 2 << " at s=" << c.s;
        }
    }
    for (size_t i = 1; i < L.samples.size(); ++i) {
        const auto &a = L.samples[i - 1], &b = L.samples[i];
        EXPECT_LE(std::fabs(b.width - a.width), 1.f * (b.s - a.s) + 1e-3f) << "width jumps at s=" << b.s;
    }
}

TEST(TrackGeometry, CurvesBankTowardsTheirInsideAndLevelOutAtTheirEnds) {
    for (float angle : {90.f, -90.f}) {
        TrackWorld t({piece("straight", 30), curve(50, angle, 8), piece("straight", 30)});
        const auto& L = t.layout();
        float mid = (L.pieceStart[1] + L.pieceEnd[1]) * 0.5f;
        track::TrackSample x = L.at(mid);
        RaycastHit hit;
        ASSERT_TRUE(t.roadBelow(x.centre + Vector3(0, 2, 0), hit));
        float tilt = std::acos(mathf::Clamp(hit.normal.y, -1.f, 1.f)) * mathf::Rad2Deg;
        EXPECT_NEAR(tilt, 8.f, 0.3f) << "angle " << angle;
        Vector3 flatRight = vec::Normalized(Vector3(x.right.x, 0, x.right.z));
        float towardsInside = glm::dot(hit.normal, flatRight) * (angle > 0 ? 1.f : -1.f);
        EXPECT_GT(towardsInside, 0.1f) << "the bank leans outwards, angle " << angle;
        for (float s : {L.pieceStart[1] + 0.2f, L.pieceEnd[1] - 0.2f}) {
            ASSERT_TRUE(t.roadBelow(L.at(s).centre + Vector3(0, 2, 0), hit));
            EXPECT_GT(hit.normal.y, std::cos(0.5f * mathf::Deg2Rad)) << "not level at the curve's end, s=" << s;
        }
    }
}

TEST(TrackGeometry, BadPiecesAreReportedAndSkippedWithoutMovingTheRest) {
    struct Case {
        TrackPiece bad;
        const char* says;
    } cases[] = {
        {piece("loop", 20), "unknown type"},
        {curve(0, 90), "radius"},
        {curve(3, 90), "tighter"},
        {piece("straight", 0), "length"},
        {piece("narrow", 20), "width"},
        {piece("surface", 20, [](TrackPiece& p) { p.surface = "mud"; }), "surface"},
        {piece("straight", 20, [](TrackPiece& p) { p.rails = "middle"; }), "rails"},
    };
    for (const Case& c : cases) {
        auto good = track::layoutTrack({piece("straight", 30), piece("straight", 40)}, {});
        auto withBad = track::layoutTrack({piece("straight", 30), c.bad, piece("straight", 40)}, {});
        ASSERT_EQ(withBad.errors.size(), 1u) << c.says;
        EXPECT_NE(withBad.errors[0].find(c.says), std::string::npos) << withBad.errors[0];
        EXPECT_FLOAT_EQ(withBad.length, good.length) << c.says;
        EXPECT_NEAR(glm::distance(withBad.samples.back().centre, good.samples.back().centre), 0.f, 1e-4f);
    }
}

TEST(TrackGeometry, CurvesTurnByTheirAngleOnTheirRadius) {
    // A quarter turn right of radius 50 after 10 m ends 50 m right and 60 m ahead, heading +X.
    auto L = track::layoutTrack({piece("straight", 10), curve(50, 90), piece("straight", 1)}, {});
    const auto& end = L.at(L.pieceEnd[1]);
    EXPECT_NEAR(end.centre.x, 50.f, 0.01f);
    EXPECT_NEAR(end.centre.z, 60.f, 0.01f);
    EXPECT_NEAR(end.forward.x, 1.f, 1e-4f);
    EXPECT_NEAR(L.pieceEnd[1] - L.pieceStart[1], 50.f * mathf::PI / 2.f, 0.01f);
    // A full climbing turn comes back over its start, higher by its rise.
    auto S = track::layoutTrack({curve(30, -360, 0, 12)}, {});
    EXPECT_NEAR(glm::distance(Vector2(S.samples.back().centre.x, S.samples.back().centre.z), Vector2(0.f)), 0.f, 0.01f);
    EXPECT_NEAR(S.samples.back().centre.y, 12.f, 1e-3f);
}

TEST(TrackJump, TheSpeedAskedForLandsPastTheGap) {
    struct Case {
        float length, drop, angle;
    } cases[] = {{10, 2, 10}, {16, 3, 14}, {8, 0, 12}, {20, -1, 20}, {12, 4, 0}};
    for (const Case& c : cases) {
        const float margin = 3.f;
        float v = track::jumpSpeedFor(c.length, c.drop, c.angle, margin);
        ASSERT_GT(v, 0.f);
        // Fly a point from the lip and see where it comes down to the landing's height.
        float th = c.angle * mathf::Deg2Rad, x = 0, y = 0, vx = v * std::cos(th), vy = v * std::sin(th);
        const float dt = 1e-4f;
        while (y > -c.drop || vy > 0) {
            x += vx * dt;
            y += vy * dt;
            vy -= 9.81f * dt;
        }
        EXPECT_NEAR(x, c.length + margin, 0.05f) << "gap " << c.length << " drop " << c.drop << " angle " << c.angle;
    }
    EXPECT_EQ(track::jumpSpeedFor(10, 0, 0, 3), 0.f);   // level lip, level landing: unreachable
    // A gap a prop spans is driven over: no jump asked, nothing reported.
    auto bridged = track::layoutTrack(
        {piece("straight", 30), piece("gap", 14, [](TrackPiece& p) { p.bridged = true; }), piece("straight", 30)}, {});
    EXPECT_TRUE(bridged.errors.empty());
    ASSERT_EQ(bridged.gaps.size(), 1u);
    EXPECT_EQ(bridged.gaps[0].jumpSpeed, 0.f);
    auto unbridged = track::layoutTrack({piece("straight", 30), piece("gap", 14), piece("straight", 30)}, {});
    EXPECT_EQ(unbridged.errors.size(), 1u);
    EXPECT_EQ(track::jumpSpeedFor(10, -5, 5, 3), 0.f);  // far side too high for the lip
}

}  // namespace
}  // namespace zel

namespace zel {
namespace {

// The drawn road as the camera sees it: a straight is one quad whatever its length, and every
// drawn corner of every piece lies on the solid surface the wheels meet.
TEST(TrackDrawn, StraightsAreDrawnInOneQuadAndTheDrawnRoadLiesOnTheSolidOne) {
    struct Case {
        const char* what;
        std::vector<TrackPiece> pieces;
    };
    const Case cases[] = {
        {"short straight", {piece("straight", 40)}},
        {"long straight", {piece("straight", 400)}},
        {"every piece", everyPiece()},
    };
    size_t straightTriangles = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TrackWorld t(c.pieces);
        auto roads = t.named("Road");
        ASSERT_EQ(roads.size(), 1u);
        const Mesh& road = *roads[0]->GetComponent<MeshFilter>()->sharedMesh();
        if (c.pieces.size() == 1) {
            if (straightTriangles) EXPECT_EQ(road.triangles().size() / 3, straightTriangles);
            else straightTriangles = road.triangles().size() / 3;
            EXPECT_LE(straightTriangles, 2u);
        }
        const glm::mat4 toWorld = roads[0]->transform().localToWorldMatrix();
        const auto& tri = road.triangles();
        for (size_t i = 0; i + 2 < tri.size(); i += 3) {
            Vector3 c[3];
            for (int k = 0; k < 3; ++k) c[k] = Vector3(toWorld * glm::vec4(road.vertices()[tri[i + k]], 1));
            // Points well inside the triangle, near each corner and at its middle.
            for (const Vector3& w : {Vector3(0.8f, 0.1f, 0.1f), Vector3(0.1f, 0.8f, 0.1f), Vector3(0.1f, 0.1f, 0.8f),
                                     Vector3(1.f / 3, 1.f / 3, 1.f / 3)}) {
                const Vector3 q = c[0] * w.x + c[1] * w.y + c[2] * w.z;
                RaycastHit hit;
                ASSERT_TRUE(t.roadBelow(q + Vector3(0, 0.5f, 0), hit)) << "at " << q.x << "," << q.z;
                // Where the road twists, the drawn quad and the finer solid facets fold apart by up to a centimetre.
                EXPECT_NEAR(hit.point.y, q.y, 0.02f) << "at " << q.x << "," << q.z;
            }
        }
    }
}

// The built meshes hold what the builder counted: every drawn mesh (road, kerbs, deck, rails,
// pillars, sea, checkpoint posts, finish board and arch) has its normals and texture coordinates
// for every vertex, and the triangles drawn and solid add up to the builder's figures.
TEST(TrackDrawn, BuiltMeshesHoldTheTrianglesTheBuilderCounted) {
    struct Case {
        const char* what;
        std::vector<TrackPiece> pieces;
        const char* ground;
    };
    const Case cases[] = {
        {"one straight", {piece("straight", 40)}, "none"},
        {"every piece over the sea", everyPiece(), "sea"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TrackWorld t(c.pieces, [&](TrackBuilder& b) { b.ground = c.ground; });
        size_t drawn = 0, solid = 0, meshes = 0;
        for (GameObject* g : t.w.objects()) {
            if (auto* f = g->GetComponent<MeshFilter>(); f && f->sharedMesh()) {
                const Mesh& m = *f->sharedMesh();
                EXPECT_FALSE(m.triangles().empty()) << g->name();
                EXPECT_EQ(m.normals().size(), m.vertices().size()) << g->name();
                EXPECT_EQ(m.uv().size(), m.vertices().size()) << g->name();
                drawn += m.triangles().size() / 3;
                ++meshes;
            }
            if (auto* mc = g->GetComponent<MeshCollider>()) solid += mc->triangles().size() / 3;
        }
        EXPECT_GE(meshes, 6u);
        EXPECT_GT(solid, 0u);
        EXPECT_EQ(drawn, t.track->drawnTriangles());
        EXPECT_EQ(solid, t.track->solidTriangles());
    }
}

}  // namespace
}  // namespace zel
