/*
 * Checks the built-in shapes, edits to a mesh, the sharing of meshes between filters and the
 * reading of meshes from scene values. A mesh keeps its bounds, version and triangles consistent
 * as its vertices are replaced, and refuses triangles that do not fit them. Filters may point at
 * one mesh until one of them asks to edit, at which point that filter gets a mesh of its own.
 */
#include "platform/render/mesh.h"

#include <gtest/gtest.h>

#include "platform/core/world.h"
#include "platform/reflect/registry.h"
#include "platform/render/render_components.h"

namespace zel {
namespace {

TEST(RenderMesh, PrimitivesFaceOutwardsWithTheirWindingAndFitTheirBounds) {
    struct Case {
        const char* name;
        Vector3 size;
    };
    for (Case k : {Case{"box", {1, 1, 1}}, Case{"ramp", {1, 1, 1}}, Case{"cylinder", {1, 2, 1}}, Case{"sphere", {1, 1, 1}},
                   Case{"plane", {10, 0, 10}}, Case{"quad", {1, 1, 0}}}) {
        auto m = Mesh::primitive(k.name);
        ASSERT_TRUE(m) << k.name;
        // Each triangle's winding gives a face normal on the side of its corners' normals.
        const auto& v = m->vertices();
        const auto& t = m->triangles();
        int against = 0;
        for (size_t i = 0; i + 2 < t.size(); i += 3) {
            // For corners (0,0,0), (0,1,0), (1,0,0) the cross product is (0,1,0) x (1,0,0) =
            // (0,0,-1), so triangles are clockwise seen from the side they face.
            const Vector3 face = glm::cross(v[t[i + 1]] - v[t[i]], v[t[i + 2]] - v[t[i]]);
            if (glm::length(face) < 1e-5f) continue;  // the sphere's poles
            // The sum of the three normals stands for the outward side; a result of exactly 0 also
            // counts as wrong.
            against += glm::dot(face, m->normals()[t[i]] + m->normals()[t[i + 1]] + m->normals()[t[i + 2]]) <= 0;
        }
        EXPECT_EQ(against, 0) << k.name;
        EXPECT_NEAR(m->bounds().size().x, k.size.x, 1e-4f) << k.name;
        EXPECT_NEAR(m->bounds().size().y, k.size.y, 1e-4f) << k.name;
        EXPECT_NEAR(m->bounds().size().z, k.size.z, 1e-4f) << k.name;
    }
    // An unknown name gives an empty result, not an exception.
    EXPECT_FALSE(Mesh::primitive("teapot"));
}

TEST(RenderMesh, EditsRecomputeBoundsBumpTheVersionAndRejectBadTriangles) {
    Mesh m;
    m.setVertices({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}});
    m.setTriangles({0, 1, 2});
    const auto v = m.version();
    m.setVertices({{0, 0, 0}, {0, 4, 0}, {2, 0, 0}});
    EXPECT_GT(m.version(), v);
    EXPECT_NEAR(m.bounds().size().y, 4, 1e-5f);
    EXPECT_NEAR(m.bounds().center.x, 1, 1e-5f);
    m.RecalculateNormals();
    EXPECT_NEAR(m.normals()[0].z, -1, 1e-5f);  // clockwise seen from -z faces -z
    // Two indices do not make a triangle, and in the next call index 3 is past the last of three
    // vertices. Both are refused before anything changes, so the old triangle is still there.
    EXPECT_THROW(m.setTriangles({0, 1}), std::invalid_argument);
    EXPECT_THROW(m.setTriangles({0, 1, 3}), std::invalid_argument);
    EXPECT_EQ(m.triangles().size(), 3u);
    // Fewer vertices drop the triangles that no longer fit.
    m.setVertices({{0, 0, 0}, {1, 1, 1}});
    EXPECT_TRUE(m.triangles().empty());
}

TEST(RenderMesh, FilterEditsNeverChangeAPrimitiveOrACopysMesh) {
    World w;
    auto& a = w.createObject("A");
    auto& fa = a.AddComponent<MeshFilter>();
    fa.setPrimitive("box");
    fa.editableMesh().setVertices({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}});
    // A box has 6 faces with 4 corners each; still 24 means the edit went to a mesh owned by the
    // filter.
    EXPECT_EQ(Mesh::primitive("box")->vertices().size(), 24u);
    auto& b = w.createObject("B");
    auto& fb = b.AddComponent<MeshFilter>();
    fb.mesh = fa.mesh;  // as copying a component does
    // Both filters hold the same mesh at this point, so the edit has to split them.
    fb.editableMesh().setVertices({{5, 5, 5}});
    EXPECT_EQ(fa.sharedMesh()->vertices().size(), 3u);
    EXPECT_EQ(fb.sharedMesh()->vertices().size(), 1u);
}

struct NoRefs : ReadContext {
    GameObject* resolve(const nlohmann::json&) override { throw FieldError("no references here"); }
};

TEST(RenderMesh, SceneFieldsReadPrimitivesAndInlineMeshes) {
    MeshSource s;
    NoRefs ctx;
    FieldTraits<MeshSource>::read(s, nlohmann::json("ramp"), ctx);
    EXPECT_EQ(s.primitive, "ramp");
    FieldTraits<MeshSource>::read(s, nlohmann::json::parse(R"({"vertices": [[0,0,0],[0,1,0],[1,0,0]], "triangles": [0,1,2]})"), ctx);
    ASSERT_TRUE(s.inlineMesh);
    // The scene value gives no normals, so one per vertex has to be computed on reading.
    EXPECT_EQ(s.inlineMesh->normals().size(), 3u);
    // In turn: an unknown shape, an index past the only vertex, a vertex with two coordinates,
    // triangles without vertices, and a bare number.
    for (const char* bad : {R"("teapot")", R"({"vertices": [[0,0,0]], "triangles": [0,1,2]})", R"({"vertices": [[0,0]]})",
                            R"({"triangles": [0]})", "3"}) {
        EXPECT_THROW(FieldTraits<MeshSource>::read(s, nlohmann::json::parse(bad), ctx), FieldError) << bad;
    }
}

}  // namespace
}  // namespace zel
