// The level's skid marks: strips of sections, their spacing, width, lift and ring of 1,024.
#include "platform/app/frame.h"
#include "platform/core/world.h"
#include "platform/render/render_components.h"
#include "vehicle/TorqSkidmarks.h"

#include <gtest/gtest.h>

namespace zel {
namespace {

struct Marks : ::testing::Test {
    World w;
    TorqSkidmarks* marks = &w.createObject("Skidmarks").AddComponent<TorqSkidmarks>();
    const Mesh& mesh() { return *w.find("Skidmarks")->GetComponent<MeshFilter>()->sharedMesh(); }
};

TEST_F(Marks, AStripJoinsItsSectionsAtTheMarkWidthJustAboveTheSurface) {
    int last = -1;
    for (int i = 0; i < 5; ++i) last = marks->AddSkidMark({0, 0, i * 0.5f}, vec::up, 0.8f, last);
    EXPECT_EQ(last, 4);
    EXPECT_EQ(marks->sectionCount(), 5);
    runHeadlessFrames(w, 1);  // the mesh follows in the late update
    const Mesh& m = mesh();
    ASSERT_EQ(m.vertices().size(), 4096u);
    // The quad of section 2 spans sections 1 and 2: 0.275 wide, 0.02 up.
    const Vector3* q = &m.vertices()[8];
    EXPECT_NEAR(glm::length(q[0] - q[1]), 0.275f, 1e-5f);
    EXPECT_NEAR(glm::length(q[2] - q[3]), 0.275f, 1e-5f);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(q[k].y, 0.02f, 1e-6f);
    EXPECT_NEAR(q[0].z, 0.5f, 1e-5f);
    EXPECT_NEAR(q[2].z, 1.0f, 1e-5f);
    EXPECT_NEAR(m.colors()[8].a, 0.8f, 1e-6f);
    // The first section of a strip draws nothing; the quad faces up.
    EXPECT_EQ(m.colors()[0].a, 0.f);
    const Vector3 face = glm::cross(q[1] - q[0], q[2] - q[0]);
    EXPECT_GT(face.y, 0.f);
}

TEST_F(Marks, SpacingIntensityAndNewStrips) {
    const int a = marks->AddSkidMark({0, 0, 0}, vec::up, 0.5f, -1);
    EXPECT_EQ(marks->AddSkidMark({0, 0, 0.05f}, vec::up, 0.5f, a), a);  // closer than 0.1: no new section
    const int b = marks->AddSkidMark({0, 0, 0.15f}, vec::up, 3.f, a);
    EXPECT_EQ(b, a + 1);
    EXPECT_FLOAT_EQ(marks->markIntensity(b), 1.f);  // held at 1
    EXPECT_EQ(marks->AddSkidMark({0, 0, 0.3f}, vec::up, 0.f, b), -1);
    // A car put back far away starts a strip of its own instead of a streak across the track.
    const int c = marks->AddSkidMark({80, 0, 40}, vec::up, 0.5f, b);
    EXPECT_EQ(marks->markIntensity(c), 0.f);
    EXPECT_EQ(marks->sectionCount(), 3);
}

TEST_F(Marks, TheOldestMarksGiveWayAfter1024Sections) {
    int last = -1;
    for (int i = 0; i < 1100; ++i) last = marks->AddSkidMark({0, 0, i * 0.2f}, vec::up, 0.6f, last);
    EXPECT_EQ(marks->sectionCount(), 1024);
    EXPECT_EQ(last, 1099 - 1024);
    runHeadlessFrames(w, 1);
    // Section 0 now holds mark 1024, joined to mark 1023 (section 1023).
    const Vector3* q = &mesh().vertices()[0];
    EXPECT_NEAR(q[0].z, 1023 * 0.2f, 1e-3f);
    EXPECT_NEAR(q[2].z, 1024 * 0.2f, 1e-3f);
}

TEST_F(Marks, OneMeshRebuiltOncePerFrame) {
    runHeadlessFrames(w, 1);
    const uint64_t v0 = mesh().version();
    runHeadlessFrames(w, 3);
    EXPECT_EQ(mesh().version(), v0);  // nothing added: nothing rebuilt
    int last = -1;
    for (int i = 0; i < 40; ++i) last = marks->AddSkidMark({0, 0, i * 0.2f}, vec::up, 0.6f, last);
    runHeadlessFrames(w, 1);
    EXPECT_LE(mesh().version() - v0, 3u);  // positions, normals, colours: once each
    EXPECT_FALSE(w.find("Skidmarks")->GetComponent<MeshRenderer>()->castShadows);
}

}  // namespace
}  // namespace zel
